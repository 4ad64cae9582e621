// The qzsetup tool on a setup written by the core's writers: every record
// kind, file data on three small disks in sibling DISKn directories, the
// single-file layout and an uninstall log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_helpers.h"
#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/undo_log.h"
#include "sample_setup.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

using Result = testing::ToolResult;
using testing::ReadFile;
using testing::WriteFile;

// The tests share one directory tree that SetUpTestSuite writes once. A test must therefore leave
// those files as it found them: it either damages a copy under another name or puts the good bytes
// back.
class QzsetupCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run side by side out of each other's files.
    root_ = fs::path(::testing::TempDir()) / ("qzsetup_cli_" + std::to_string(::getpid()));
    // Files kept by an earlier run under the same id would otherwise mix with the new ones.
    fs::remove_all(root_);
    for (int n = 1; n <= 3; ++n) {
      fs::create_directories(root_ / ("DISK" + std::to_string(n)));
    }
    // Disk layout: SETUP.0 and SETUP.1 in DISK1, SETUP.2 and SETUP.3 in
    // their own DISKn directories.
    testing::MemoryDisks disks;
    // With 400 bytes per disk, the 900 poorly compressible bytes of SAMPLE.EXE cannot fit on one
    // or two disks. The tests below count on a file that crosses disk borders.
    TFileDataWriter writer(disks, 400);
    const TSetupInfo info = testing::MakeSampleSetup(writer);
    writer.Finish();
    // Finish comes first because a MemoryDisks entry receives its bytes only when the sink for
    // that disk is destroyed.
    ASSERT_EQ(disks.Files().size(), 3u);
    MemorySink setup0;
    WriteSetupInfo(setup0, info, true);
    WriteFile(root_ / "DISK1" / "SETUP.0", setup0.Bytes());
    for (const auto& [n, bytes] : disks.Files()) {
      WriteFile(root_ / ("DISK" + std::to_string(n)) / ("SETUP." + std::to_string(n)), bytes);
    }

    // Single-file layout: a loader stub, the information at 100, the data
    // behind it.
    MemorySink single;
    // The length of this stub is the information offset that InspectDisksAcrossSiblingDirectories
    // passes as 100; change both together.
    single.Write(std::string(100, 'L').data(), 100);
    MemorySink data;
    // Three bytes ahead of the writer's first output make the data start differ from the end of
    // the information, so the tool has to use the data offset it is given.
    data.Write("pad", 3);
    TFileDataWriter singleWriter(data);
    const TSetupInfo singleInfo = testing::MakeSampleSetup(singleWriter);
    singleWriter.Finish();
    WriteSetupInfo(single, singleInfo, false);
    // Taken after the information and before the data is appended. If the information ends at
    // 1000, "pad" fills 1000 to 1002 and the data offset is 1003.
    dataOffset_ = single.Position() + 3;
    single.Write(data.Bytes().data(), data.Bytes().size());
    WriteFile(root_ / "single.exe", single.Bytes());

    MemorySink log;
    testing::MakeSampleUndoLog().SaveToFile(log);
    WriteFile(root_ / "UNINST1.000", log.Bytes());
  }

  static void TearDownTestSuite() {
    // Setting QZ_KEEP to anything, even an empty text, leaves the files in place for a look after
    // the run.
    if (!std::getenv("QZ_KEEP"))
      fs::remove_all(root_);
  }

  // Each run is given the same stderr.txt, so a second run must not start before the first has
  // been read.
  static Result Run(const std::string& args) {
    return testing::RunQzsetup(args, root_ / "stderr.txt");
  }

  static std::string Path(const std::string& relative) { return (root_ / relative).string(); }

  static fs::path root_;
  // Known only once single.exe has been put together, hence set in SetUpTestSuite and not a
  // constant.
  static std::uint64_t dataOffset_;
};

fs::path QzsetupCliTest::root_;
std::uint64_t QzsetupCliTest::dataOffset_;

// The expected numbers follow from MakeSampleSetup. TotalFileBytes is 16 + 900 + 5000 + 0 = 5916,
// RootKey 2147483650 is 0x80000002, and InfoBeforeText is null because the sample never sets it.
TEST_F(QzsetupCliTest, InspectSetupShowsEveryRecordKind) {
  const Result r = Run("inspect setup " + Path("DISK1/SETUP.0"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Texts are UTF-8; flags by name; enumerations by name.
  const char* const expected[] = {
      "{\n  \"format\": \"qzsetup-inspect/1\",\n  \"kind\": \"setup\",",
      u8"\"ProductName\": \"示例程序\"",
      u8"\"LicenseText\": \"许可协议\\r\\nLicence text.\"",
      "\"InfoBeforeText\": null",
      "\"InfoAfterText\": \"Done.\"",
      "\"MinNTMinor\": 51",
      "\"hoUninstallSupport\"",
      "\"hoUninstallIconAlways\"",
      "\"Path\": \"{app}\\\\Temp\"",
      "\"dfRemoveAtExit\"",
      "\"SourceTime\": 131347335955802104",
      "\"ReplaceMode\": \"rpKeepNewerQuietly\"",
      "\"ffDeferIfBusy\"",
      "\"vfHasVersion\"",
      "\"FirstDisk\": 1",
      "\"LastDisk\": 3",
      u8"\"LinkName\": \"{group}\\\\示例程序\"",
      "\"IconNumber\": 2",
      "\"ifRemoveKey\"",
      "\"RootKey\": 2147483650,\n      \"RootKeyName\": \"HKLM\"",
      "\"ValueKind\": \"vkExpandString\"",
      "\"ValueData\": 42",
      "\"ValueData\": [\n        1,\n        2,\n        0,\n        255\n      ]",
      "\"rgRemoveKeyTree\"",
      "\"DeletePath\": \"{app}\\\\SAMPLE.LOG\"",
      "\"rnNoWait\"",
      "\"TotalFileBytes\": 5916",
  };
  // Each fragment is searched for in the whole output by itself, so neither the order of the
  // fragments nor the record they belong to is checked.
  for (const char* e : expected) {
    EXPECT_NE(r.out.find(e), std::string::npos) << e;
  }
}

TEST_F(QzsetupCliTest, InspectDisksAcrossSiblingDirectories) {
  // Only DISK1 is named; the tool has to reach SETUP.2 and SETUP.3 through the neighbouring
  // directories.
  const Result r = Run("inspect disks " + Path("DISK1"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("\"valid\": false"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"index\": 3"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // "begins with" check.
  EXPECT_EQ(r.out.rfind("{\n  \"format\": \"qzsetup-inspect/1\",\n  \"kind\": \"disks\",", 0), 0u)
      << r.out;
  const std::uint64_t infoOffset = 100;
  const Result single = Run("inspect disks " + Path("single.exe") + " --sl " +
                            std::to_string(infoOffset) + " " + std::to_string(dataOffset_));
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out.find("\"valid\": false"), std::string::npos) << single.out;
}

TEST_F(QzsetupCliTest, DamagedDiskNamesFileOffsetAndFault) {
  const fs::path disk2 = root_ / "DISK2" / "SETUP.2";
  const std::string good = ReadFile(disk2);
  // One byte less changes the size of the disk file but none of the bytes that remain.
  WriteFile(disk2, good.substr(0, good.size() - 1));
  const Result r = Run("inspect disks " + Path("DISK1"));
  // The good disk goes back before anything is checked, so a failed check cannot leave the damage
  // behind for another test.
  WriteFile(disk2, good);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"valid\": false"), std::string::npos);
  EXPECT_NE(r.out.find(u8"\"error\": \"源文件已破损: SETUP.2 offset 8: the disk size"),
            std::string::npos)
      << r.out;
  // File numbers count from 0, so file 1 is the second item, the one whose data runs across the
  // disks.
  EXPECT_NE(r.err.find("file 1 ({app}\\SAMPLE.EXE)"), std::string::npos) << r.err;
}

TEST_F(QzsetupCliTest, DamagedSetupInformation) {
  const fs::path setup0 = root_ / "DISK1" / "SETUP.0";
  const std::string good = ReadFile(setup0);
  std::string bad = good;
  // Flipping one bit keeps the length, so the fault shows up in decompression and not as a short
  // file. It lands in RunItems[0] because the sample has a single run item.
  bad[bad.size() - 15] ^= 0x40;  // inside the last block, the run item
  WriteFile(root_ / "bad.0", bad);
  const Result r = Run("inspect setup " + Path("bad.0"));
  EXPECT_EQ(r.status, 1);
  // The records before the run item are intact, yet nothing is printed: damaged setup information
  // gives no partial output. The disks report differs, since it prints its findings and still
  // returns 1.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("bad.0: offset "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(RunItems[0]): zlib: Compressed data is corrupted"), std::string::npos)
      << r.err;

  // The header block starts at offset 8, so a file of 30 bytes leaves it only 22 and reading fails
  // there.
  WriteFile(root_ / "short.0", good.substr(0, 30));
  const Result cut = Run("inspect setup " + Path("short.0"));
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("offset 8 (Header): Read beyond end of file"), std::string::npos)
      << cut.err;
}

// RecordCount is the number of AddRecord calls in MakeSampleUndoLog, and Param 9 is ufPreexisting
// and ufComServer joined in its SAMPLE.EXE record.
TEST_F(QzsetupCliTest, InspectLog) {
  const Result r = Run("inspect log " + Path("UNINST1.000"));
  EXPECT_EQ(r.status, 0) << r.err;
  const char* const expected[] = {
      "{\n  \"format\": \"qzsetup-inspect/1\",\n  \"kind\": \"log\",",
      u8"\"AppTitle\": \"示例程序\"",
      "\"AdminInstall\": true",
      "\"RecordCount\": 14",
      "\"Kind\": \"ukRemoveFile\"",
      "\"Param\": 9",
      "\"DataLength\": 22",
      "\"Kind\": \"ukRemoveRegValue\"",
      "\"Kind\": \"ukRestoreFile\"",
      "\"Kind\": \"ukRestoreProgramItem\"",
      u8"\"示例\",\n        \"示例程序\"",
  };
  for (const char* e : expected) {
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
  }
  std::string bad = ReadFile(root_ / "UNINST1.000");
  // The sample has 14 records. Adding one there would make 15 the true count and this file
  // undamaged, so this number has to move with it.
  bad[8] = 15;  // one record more than the file holds
  WriteFile(root_ / "bad.log", bad);
  const Result damaged = Run("inspect log " + Path("bad.log"));
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("bad.log: Damaged uninstall log at offset"), std::string::npos)
      << damaged.err;
}

// Status 2 stands for a command line that is not understood, status 1 for input that is damaged.
TEST_F(QzsetupCliTest, UsageErrors) {
  for (const char* args : {"", "inspect", "inspect setup", "inspect setup x --offset -1",
                           "inspect disks x --sl 1", "inspect nothing x"}) {
    EXPECT_EQ(Run(args).status, 2) << args;
  }
  // What is not understood is named.
  const struct {
    const char* args;
    const char* error;
  } named[] = {
      {"inspect setup x --offest 1", "qzsetup: inspect: unknown option --offest"},
      {"inspect setup x --offset=-1", "usage: "},
      {"install x", "qzsetup: unknown command install"},
  };
  // A misspelled option is named in the message, while a bad value joined to a known option is
  // only required to bring up the usage text.
  for (const auto& c : named) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
  }
}

}  // namespace
}  // namespace qz
