// The wizard's directory and group checks with their boxes, and the free
// space of a drive, against the prefix's drives.
#include "setup/wizard_checks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/wizard_checks.h"
#include "engine/setup_state.h"
#include "install_test_support.h"

namespace qz {
namespace {

using test::BoxRecorder;

// Neither set names a default button, so Windows takes the first one; for the question that is
// Yes.
constexpr UINT kErrorFlags = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT kQuestionFlags = MB_YESNO | MB_ICONQUESTION;

// Versions below 4 forbid more characters.
bool OldShell() {
  return test::WinVer() == "nt351";
}

// A drive letter the prefix does not have.
char MissingDrive() {
  // Bit 0 of the mask stands for A, so shifting by letter - 'A' picks the drive's bit.
  const DWORD drives = GetLogicalDrives();
  // Runs from Y down to E; C and D are never returned, whatever the mask says.
  for (char letter = 'Y'; letter > 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) {
      return letter;
    }
  }
  // Marks the test failed without stopping it, so a letter still has to be returned.
  ADD_FAILURE() << "every drive letter is taken";
  return 'Y';
}

class WizardChecksTest : public ::testing::Test {
 protected:
  // The setup state is shared by the whole process, so it is reset before each test. A need of
  // 1000 bytes keeps the free-space question from adding a box to the tests that count boxes.
  void SetUp() override {
    qz::Setup() = TSetupState{};
    qz::Setup().TotalFileBytes = 1000;
  }
};

TEST_F(WizardChecksTest, DriveFreeBytes) {
  std::uint64_t free = 0;
  ASSERT_TRUE(GetDriveFreeBytes('C', free));
  EXPECT_GT(free, 0u);
  std::uint64_t lower = 0;
  ASSERT_TRUE(GetDriveFreeBytes('c', lower));
  EXPECT_GT(lower, 0u);
  // A nonzero start value shows that a failed query leaves the caller's variable untouched;
  // starting at 0 could not tell that from a cleared result.
  std::uint64_t none = 12345;
  EXPECT_FALSE(GetDriveFreeBytes(MissingDrive(), none));
  EXPECT_EQ(none, 12345u);
}

TEST_F(WizardChecksTest, RefusalsShowTheirBoxAndKeepTheTrimmedText) {
  const std::string missing = std::string(1, MissingDrive()) + ":\\APP";
  const std::string oldChars =
      std::string("目录名不能包括任何的以下字符在冒号后面:\r\n\r\n") + "/ : * ? \" < > | , ( ) [ ]";
  const std::string win4Chars =
      std::string("目录名不能包括任何的以下字符在冒号后面:\r\n\r\n") + "/ : * ? \" < > |";
  // Each row gives the input, the text left in the string after the refusal, and the one box
  // expected. Outer blanks go even when the path is refused, but the trailing backslash stays, as
  // in the missing-drive row.
  const struct {
    std::string typed, text, box;
  } cases[] = {
      {"  C:\\ ", "C:\\", kFullPathText},
      {"C:/APP", "C:/APP", kFullPathText},
      {"\\\\server\\share\\app", "\\\\server\\share\\app", kUncDirText},
      {" C:\\APP\\\\SUB", "C:\\APP\\\\SUB", kUncDirText},
      {"C:\\A:B", "C:\\A:B", OldShell() ? oldChars : win4Chars},
      {"1:\\APP", "1:\\APP", kNoDriveText},
      {missing + "\\", missing + "\\", kNoDriveText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new recorder for each row makes the count of one box apply to that row alone.
    BoxRecorder boxes;
    std::string dir = c.typed;
    EXPECT_FALSE(CheckDirectory(dir));
    EXPECT_EQ(dir, c.text);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.box);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].flags, kErrorFlags);
  }
}

// Parentheses are in the longer list of forbidden characters only, so the same path gives one box
// on the old shell and passes silently on later ones.
TEST_F(WizardChecksTest, ParenthesesPassOnlyFromWindows4) {
  test::ScratchDir scratch("wizard-paren");
  BoxRecorder boxes;
  std::string dir = scratch / "APP (1)";
  EXPECT_EQ(CheckDirectory(dir), !OldShell());
  EXPECT_EQ(boxes.boxes.size(), OldShell() ? 1u : 0u);
}

TEST_F(WizardChecksTest, NewDirectoryPassesWithoutItsTrailingBackslash) {
  test::ScratchDir scratch("wizard-new");
  const std::string wanted = scratch / "Neu";
  BoxRecorder boxes;
  // Blanks surround the path and follow its backslash, so the check has to trim the end before it
  // can find the backslash to remove.
  std::string dir = " \t" + wanted + "\\  ";
  EXPECT_TRUE(CheckDirectory(dir));
  EXPECT_EQ(dir, wanted);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardChecksTest, ExistingDirectoryAsksToOverwrite) {
  test::ScratchDir scratch("wizard-exists");
  // The scratch directory exists for both rounds, so only the answer differs: Yes accepts the path
  // and No refuses it. The cleaned path is written back either way.
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer);
    BoxRecorder boxes;
    boxes.answers.push_back(answer);
    std::string dir = scratch.Path() + "\\";
    EXPECT_EQ(CheckDirectory(dir), answer == IDYES);
    EXPECT_EQ(dir, scratch.Path());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "目录 " + scratch.Path() + " 已经存在.\r\n\r\n你愿意安装到该目录并覆盖原来的程序吗?");
    EXPECT_EQ(boxes.boxes[0].caption, "路径已经存在");
    EXPECT_EQ(boxes.boxes[0].flags, kQuestionFlags);  // Yes is the default
  }
}

// On a drive with little room (small_drive_test.sh gives the prefix one on a
// small tmpfs and names it in QZ_SMALL_DRIVE).
TEST_F(WizardChecksTest, NotEnoughSpaceAsksWithNoAsDefault) {
  const char* small = std::getenv("QZ_SMALL_DRIVE");
  if (small == nullptr) {
    GTEST_SKIP() << "no small drive (QZ_SMALL_DRIVE)";
  }
  std::uint64_t free = 0;
  ASSERT_TRUE(GetDriveFreeBytes(small[0], free));
  // Below 16 MB the sum with 4096 also fits the 32-bit TotalFileBytes, so the cast loses nothing.
  ASSERT_LT(free, 16u * 1024 * 1024);
  // Asks for 4 KB more than the drive has. With 8388608 bytes free, the box must name 8196 KB
  // needed and 8192 KB available.
  qz::Setup().TotalFileBytes = static_cast<std::uint32_t>(free + 4096);
  const std::string dir0 = std::string(1, small[0]) + ":\\New\\";
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    BoxRecorder boxes;
    boxes.answers = {answer};
    std::string dir = dir0;
    EXPECT_EQ(CheckDirectory(dir), answer == IDYES);
    // The trailing backslash is gone after No as well as after Yes.
    EXPECT_EQ(dir, dir0.substr(0, dir0.size() - 1));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "安装程序需要至少 " + std::to_string((free + 4096) / 1024) +
                                       " KB 可用控件以安装, 但选择的驱动器只有 " +
                                       std::to_string(free / 1024) +
                                       " KB 有效.\r\n\r\n你想无论如何继续吗?");
    EXPECT_EQ(boxes.boxes[0].caption, "没有足够的磁盘空间");
    EXPECT_EQ(boxes.boxes[0].flags, kQuestionFlags | MB_DEFBUTTON2);
  }
}

TEST_F(WizardChecksTest, GroupNames) {
  // The backslash is in this list too, so on the old shell the nested group of the first row is
  // refused, though its surplus backslashes are already removed from the text.
  const std::string oldChars =
      std::string("组名不能包括任何以下字符:\r\n\r\n") + "\\ / : * ? \" < > | ,";
  const struct {
    std::string typed;
    bool noIcons;
    bool passes;
    std::string text, box;
  } cases[] = {
      {"\\\\Games\\\\\\Cards\\", false, !OldShell(), "Games\\Cards", OldShell() ? oldChars : ""},
      {"  ", false, false, "", kNoGroupText},
      {" 应用程序 ", false, true, "应用程序", ""},
      {"", true, true, "", ""},
      {" A|B ", true, true, " A|B ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    BoxRecorder boxes;
    std::string group = c.typed;
    EXPECT_EQ(CheckGroupName(group, c.noIcons), c.passes);
    EXPECT_EQ(group, c.text);
    // An empty box column means that no box may appear, which is also expected of names that pass.
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, c.box);
      EXPECT_EQ(boxes.boxes[0].caption, "Error");
      EXPECT_EQ(boxes.boxes[0].flags, kErrorFlags);
    }
  }
}

}  // namespace
}  // namespace qz
