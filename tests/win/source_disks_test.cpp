// The source of the file data: disk files beside SETUP.0 or in DISKn
// siblings, the disk prompt for a missing one, reading across disks, and the
// single setup file of /SL.
#include "engine/source_disks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/silent_abort.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "file_data_fixture.h"
#include "install_test_support.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::Contents;
using test::Describe;
using test::Layout;
using test::ReadFileText;
using test::ScratchDir;
using test::SetupData;
using test::TestFile;

class SourceDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::Setup().AppDir = app_.Path();
    qz::Setup().WinDir = app_.Path();
  }
  // Three files whose data span three disks of 60000 bytes.
  std::vector<TestFile> Spanning() {
    // Poorly compressible contents, so the streams are about as long as the files.
    std::string noise(90000, '\0');
    unsigned x = 7;
    for (char& c : noise) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 23);
    }
    return {{"{app}\\a.bin", noise},
            {"{app}\\b.txt", Contents(20000, 5)},
            {"{app}\\c.bin", noise.substr(0, 50000)}};
  }
  // Moves the file of disk `disk` from its DISKn folder into `dir`; the disk
  // prompt answers with `dir`.
  void MoveDiskTo(int disk, const ScratchDir& dir) {
    const std::string name = "SETUP." + std::to_string(disk);
    ASSERT_TRUE(MoveFileA((src_ / ("DISK" + std::to_string(disk) + "\\" + name)).c_str(),
                          (dir / name).c_str()));
    const std::string answer = dir.Path() + "\\";
    context_.askForDisk = [answer](int, const std::string&, std::string& where) {
      where = answer;
      return true;
    };
  }
  void ExpectInstalled(const std::vector<TestFile>& files) {
    for (const TestFile& f : files) {
      const std::string name = f.destPath.substr(6);
      EXPECT_EQ(ReadFileText(app_ / name), f.contents) << name;
    }
  }

  ScratchDir app_{"dapp"};
  ScratchDir src_{"dsrc"};
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(SourceDisksTest, ReadsAcrossThreeDisksInSiblingFolders) {
  const std::vector<TestFile> files = Spanning();
  SetupData::OnDisks(src_.Path(), Layout::kSiblings, 60000, files);
  ASSERT_EQ(qz::Setup().Info.FileDataItems.back().LastDisk, 3);
  ASSERT_LT(qz::Setup().Info.FileDataItems[0].FirstDisk,
            qz::Setup().Info.FileDataItems[0].LastDisk);
  InstallFiles(context_);
  ExpectInstalled(files);
  EXPECT_TRUE(context_.diskPrompts.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(context_.progress, test::StoredTotal());
  // One cancel check per piece read, and one per file.
  EXPECT_GT(context_.cancelChecks, 3 + 3);
}

TEST_F(SourceDisksTest, MissingDiskIsAskedForAndLookedForThereAfterwards) {
  const std::vector<TestFile> files = Spanning();
  SetupData::OnDisks(src_.Path(), Layout::kSiblings, 60000, files);
  ScratchDir elsewhere("dother");
  ASSERT_NO_FATAL_FAILURE(MoveDiskTo(3, elsewhere));
  InstallFiles(context_);
  ExpectInstalled(files);
  // Asked once, from the source directory; the answer is where disk 3 is
  // looked for first from then on.
  EXPECT_EQ(context_.diskPrompts,
            (std::vector<std::string>{"3 SETUP.3 " + src_.Path() + "\\DISK1"}));
  EXPECT_EQ(LastDiskDir(), elsewhere.Path() + "\\");
}

// The disk file a piece ended on serves the next piece only when that one
// starts on the same disk: a file whose piece starts on the next disk still
// looks for it and asks when it is missing.  The step leaves no disk file
// open behind it.
TEST_F(SourceDisksTest, APieceStartingOnTheNextDiskLooksForItAfresh) {
  std::vector<TestFile> files = Spanning();
  files[1].contents = files[0].contents;  // from disk 1 into disk 2
  files[1].mode = rpIfMissing;            // already there: its piece is not read
  files[0].contents = Contents(3000, 9);
  files[2].contents = Contents(3000, 11);
  SetupData::OnDisks(src_.Path(), Layout::kSiblings, 60000, files);
  const std::vector<TFileDataItem>& data = qz::Setup().Info.FileDataItems;
  ASSERT_EQ(data[0].LastDisk, 1);
  ASSERT_EQ(data[1].LastDisk, 2);
  ASSERT_EQ(data[2].FirstDisk, 2);
  test::WriteFileText(app_ / "b.txt", "kept");
  ScratchDir elsewhere("dother");
  ASSERT_NO_FATAL_FAILURE(MoveDiskTo(2, elsewhere));
  InstallFiles(context_);
  EXPECT_EQ(ReadFileText(app_ / "a.bin"), files[0].contents);
  EXPECT_EQ(ReadFileText(app_ / "b.txt"), "kept");
  EXPECT_EQ(ReadFileText(app_ / "c.bin"), files[2].contents);
  EXPECT_EQ(context_.diskPrompts,
            (std::vector<std::string>{"2 SETUP.2 " + src_.Path() + "\\DISK1"}));
  EXPECT_TRUE(DeleteFileA((elsewhere / "SETUP.2").c_str())) << "still open: " << GetLastError();
}

TEST_F(SourceDisksTest, GivingUpAtTheDiskPromptAbortsSilently) {
  SetupData::OnDisks(src_.Path(), Layout::kSiblings, 60000, Spanning());
  DeleteFileA((src_ / "DISK2\\SETUP.2").c_str());
  EXPECT_THROW(InstallFiles(context_), SilentAbort);
  EXPECT_EQ(context_.diskPrompts.size(), 1u);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(test::FilesMatching(app_.Path(), "*.tmp").empty());
}

TEST_F(SourceDisksTest, DisksBesideEachOtherAreFoundInTheSourceDirectory) {
  const std::vector<TestFile> files = Spanning();
  SetupData::OnDisks(src_.Path(), Layout::kFlat, 60000, files);
  InstallFiles(context_);
  ExpectInstalled(files);
  EXPECT_TRUE(context_.diskPrompts.empty());
}

TEST_F(SourceDisksTest, TruncatedDiskIsDamagedBeforeItsDataAreUsed) {
  SetupData::OnDisks(src_.Path(), Layout::kFlat, 0, {{"{app}\\a.txt", "contents"}});
  const std::string disk = src_ / "SETUP.1";
  const std::string bytes = ReadFileText(disk);
  test::WriteFileText(disk, bytes.substr(0, bytes.size() - 1));
  boxes_.answers = {IDIGNORE};
  InstallFiles(context_);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text.substr(0, boxes_.boxes[0].text.find("\r\n\n\n")),
            "当尝试拷贝文件时发生错误.\r\n\r\n源文件已破损");
  EXPECT_FALSE(test::FileThere(app_ / "a.txt"));
}

TEST_F(SourceDisksTest, SingleFileDataLieBehindTheLoaderBytes) {
  const std::vector<TestFile> files = {{"{app}\\a.txt", Contents(70000, 6)},
                                       {"{app}\\b.txt", "second"}};
  SetupData::InOneFile(src_ / "setup.exe", std::string(4321, 'L'), files);
  InstallFiles(context_);
  ExpectInstalled(files);
  EXPECT_EQ(Describe(context_.log).size(), 2u);
  qz::Setup().FileDataOffset = 0;
}

TEST_F(SourceDisksTest, MissingSourceIsReportedWithTheReadingContext) {
  SetupData::InOneFile(src_ / "setup.exe", "x", {{"{app}\\a.txt", "a"}});
  qz::Setup().SetupFileName = src_ / "gone.exe";
  boxes_.answers = {IDIGNORE};
  InstallFiles(context_);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text.substr(0, boxes_.boxes[0].text.find("\r\n\n\n")),
            "当尝试读取源文件时发生错.\r\n\r\nFile not found");
  qz::Setup().FileDataOffset = 0;
}

}  // namespace
}  // namespace qz
