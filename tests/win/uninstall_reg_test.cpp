// The uninstaller's files and its entry in the list of uninstallable
// programs.
#include "engine/uninstall_reg.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format/errors.h"
#include "install_test_support.h"
#include "win/registry.h"

namespace qz {
namespace {

using test::Describe;
using test::FileThere;
using test::QueryValue;
using test::ReadFileText;
using test::ScratchDir;
using test::SetValue;
using test::Sz;
using test::WriteFileText;

// Checks the two steps that prepare an uninstallation. ReserveUninstallFiles picks a number,
// creates the empty data file and names the log file; RegisterUninstaller writes a registry entry
// whose command line carries both names. Each success must leave one undo record, and a full undo
// log must stop either step before it changes anything. The registry tests work on the real
// HKEY_LOCAL_MACHINE, so their fixture deletes the entries again.
TEST(ReserveUninstallFilesTest, TakesTheFirstNumberWithoutAnyUninstFile) {
  struct Case {
    std::vector<const char*> leftovers;
    const char* number;
  };
  // A number counts as taken when a file UNINST<digit>.<number> has it, whatever the digit:
  // UNINST7.000 alone pushes the result to 001. In the last case 000 stays free, since UNINST0.001
  // has another number and other.000 another name.
  const Case cases[] = {
      {{}, "000"},
      {{"UNINST0.000"}, "001"},
      {{"UNINST1.000"}, "001"},
      {{"UNINST7.000"}, "001"},
      {{"UNINST0.000", "UNINST1.001"}, "002"},
      {{"UNINST0.001", "other.000"}, "000"},
  };
  for (const Case& c : cases) {
    ScratchDir app("reserve");
    for (const char* name : c.leftovers) {
      WriteFileText(app / name, "x");
    }
    TUndoChanges undo("T", false);
    const TUninstallFiles files = ReserveUninstallFiles(app.Path(), undo);
    const std::string number = c.number;
    EXPECT_EQ(files.DataFile, app / ("UNINST0." + number)) << c.number;
    EXPECT_EQ(files.LogFile, app / ("UNINST1." + number)) << c.number;
    EXPECT_EQ(ReadFileText(files.DataFile), "") << "created empty";
    EXPECT_FALSE(FileThere(files.LogFile)) << "written only at the end";
    EXPECT_EQ(Describe(undo), std::vector<std::string>{"1 0 " + files.DataFile + "|"});
  }
}

TEST(ReserveUninstallFilesTest, AppDirWithTrailingBackslash) {
  ScratchDir app("reserve-slash");
  TUndoChanges undo("T", false);
  EXPECT_EQ(ReserveUninstallFiles(app.Path() + "\\", undo).DataFile, app / "UNINST0.000");
}

// Only UNINST1 files exist here, so each UNINST0 name is still free; the reservation must fail all
// the same, and leave no undo record.
TEST(ReserveUninstallFilesTest, FailsWhenEveryNumberIsTaken) {
  ScratchDir app("reserve-full");
  for (int n = 0; n <= 999; ++n) {
    char name[16];
    wsprintfA(name, "UNINST1.%03d", n);
    WriteFileText(app / name, "");
  }
  TUndoChanges undo("T", false);
  try {
    ReserveUninstallFiles(app.Path(), undo);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "不能在目的目录建立文件, 因为它包含太多的文件");
  }
  EXPECT_TRUE(undo.Records().empty());
}

// The record has to be added before the file is created; the other way round, a full log would
// leave a file that no undo knows of.
TEST(ReserveUninstallFilesTest, AFullUndoLogFailsBeforeTheFileIsMade) {
  ScratchDir app("reserve-no-room");
  TUndoChanges undo("T", false);
  test::FillUndoLog(undo);
  EXPECT_THROW(ReserveUninstallFiles(app.Path(), undo), Exception);
  EXPECT_FALSE(FileThere(app / "UNINST0.000"));
}

class RegisterUninstallerTest : public ::testing::Test {
 protected:
  static constexpr const char* kProduct = "Qz 产品 1.0";
  std::string Entry(int k) const {
    return std::string(kUninstallKey) + "\\" + kProduct + "_qz" + std::to_string(k);
  }
  // Also called by hand between the passes of a test, so it must cope with entries that are not
  // there.
  void TearDown() override {
    for (int k = 1; k <= 4; ++k) {
      DeleteRegKeyTree(HKEY_LOCAL_MACHINE, Entry(k));
    }
  }
  TUninstallFiles files_{"C:\\App\\UNINST0.000", "C:\\App\\UNINST1.000"};
};

TEST_F(RegisterUninstallerTest, NumbersAfterExistingEntriesOrReplacesThem) {
  if (test::WinVer() == "nt351") {
    GTEST_SKIP() << "no list of uninstallable programs";
  }
  const std::string uninstallString =
      "\"C:\\windows\\DEDARU32.EXE\" /U \"C:\\App\\UNINST0.000\" \"C:\\App\\UNINST1.000\"";
  for (bool replace : {false, true}) {
    SetValue(HKEY_LOCAL_MACHINE, Entry(1), "Old", REG_SZ, Sz("1"));
    // The subkey shows that replacing removes the whole tree, as RegDeleteKey on NT refuses a key
    // that has subkeys.
    SetValue(HKEY_LOCAL_MACHINE, Entry(1) + "\\Sub", "Old", REG_SZ, Sz("1"));
    SetValue(HKEY_LOCAL_MACHINE, Entry(2), "Old", REG_SZ, Sz("2"));
    TUndoChanges undo("T", false);
    EXPECT_TRUE(RegisterUninstaller(kProduct, replace, "C:\\windows", files_, undo));
    // With entries 1 and 2 present, adding takes 3; replacing clears both and starts again at 1.
    const int k = replace ? 1 : 3;
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, Entry(k), "DisplayName").data, Sz(kProduct));
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, Entry(k), "UninstallString"),
              (test::RegValue{REG_SZ, Sz(uninstallString)}));
    // 2147483650 is 0x80000002, the value of HKEY_LOCAL_MACHINE. Replacing adds no record for the
    // old entries it deletes.
    EXPECT_EQ(Describe(undo), std::vector<std::string>{"5 2147483650 " + Entry(k)});
    if (replace) {
      EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, Entry(1), "Old").data, "<missing>");
      EXPECT_FALSE(test::KeyThere(HKEY_LOCAL_MACHINE, Entry(1) + "\\Sub"));
      EXPECT_FALSE(test::KeyThere(HKEY_LOCAL_MACHINE, Entry(2)));
    } else {
      EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, Entry(2), "Old").data, Sz("2"));
    }
    // Without this the first pass would leave its entry 3 behind for the replacing pass.
    TearDown();
  }
}

TEST_F(RegisterUninstallerTest, AFullUndoLogFailsBeforeTheEntryIsWritten) {
  if (test::WinVer() == "nt351") {
    GTEST_SKIP() << "no list of uninstallable programs";
  }
  TUndoChanges undo("T", false);
  test::FillUndoLog(undo);
  EXPECT_THROW(RegisterUninstaller(kProduct, false, "C:\\windows", files_, undo), Exception);
  EXPECT_FALSE(test::KeyThere(HKEY_LOCAL_MACHINE, Entry(1)));
}

// Here the missing list is no error: the call returns false instead of throwing, and writes
// neither key nor record.
TEST_F(RegisterUninstallerTest, NoEntryOnNT351) {
  if (test::WinVer() != "nt351") {
    GTEST_SKIP() << "NT 3.51 only";
  }
  TUndoChanges undo("T", false);
  EXPECT_FALSE(RegisterUninstaller(kProduct, false, "C:\\windows", files_, undo));
  EXPECT_FALSE(test::KeyThere(HKEY_LOCAL_MACHINE, Entry(1)));
  EXPECT_TRUE(undo.Records().empty());
}

}  // namespace
}  // namespace qz
