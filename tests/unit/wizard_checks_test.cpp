/*
 * Checks the wizard's handling of typed text and the wording it shows. The directory and group
 * checks each return the cleaned text together with a refusal message, which is empty when the
 * input is accepted. The set of forbidden characters depends on the shell generation, passed in as
 * a flag. The remaining tests cover figures and texts put into messages: sizes in KB and MB, the
 * forbidden-character lists and the tags in the wizard's sentences.
 */
#include "core/wizard_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// The forbidden characters as the messages show them, with one blank between neighbours. The older
// shell also refuses the comma, parentheses and square brackets in directories.
const std::string kWin4List = "/ : * ? \" < > |";
const std::string kOldList = "/ : * ? \" < > | , ( ) [ ]";

// One typed directory and what must come of it. A refused text is still given back trimmed, so the
// edit shows the cleaned form in both outcomes.
struct DirCase {
  const char* typed;
  bool win4;
  const char* text;  // the edit's text afterwards
  std::string refusal;
  // The drive in upper case, so "c:\app" gives 'C', or 0 whenever the text was refused.
  char letter;
};

// The order of the checks decides which message appears. A double backslash is reported before a
// missing full path, so "\\server\share\app" gets the network message though it has no drive. The
// character check starts behind "X:\", so "?:\APP" is refused for its drive and not for the
// question mark.
TEST(WizardChecksTest, DirectoryText) {
  const std::string chars4 =
      std::string("目录名不能包括任何的以下字符在冒号后面:\r\n\r\n") + kWin4List;
  const std::string charsOld =
      std::string("目录名不能包括任何的以下字符在冒号后面:\r\n\r\n") + kOldList;
  const DirCase cases[] = {
      // Trimmed of blanks and control characters; the trailing backslash
      // goes later, after the drive was asked.
      {"  C:\\APP\\ \t", true, "C:\\APP\\", "", 'C'},
      {"\r\nD:\\Program Files\\App", true, "D:\\Program Files\\App", "", 'D'},
      {"c:\\app", true, "c:\\app", "", 'C'},
      // Not a full path; a drive root alone is refused here.
      {"C:\\", true, "C:\\", kFullPathText, 0},
      {"C:", true, "C:", kFullPathText, 0},
      {"C:/APP", true, "C:/APP", kFullPathText, 0},
      {"APP", true, "APP", kFullPathText, 0},
      {"", true, "", kFullPathText, 0},
      {"   ", true, "", kFullPathText, 0},
      // Two backslashes anywhere.
      {"\\\\server\\share\\app", true, "\\\\server\\share\\app", kUncDirText, 0},
      {"C:\\APP\\\\SUB", true, "C:\\APP\\\\SUB", kUncDirText, 0},
      {"C:\\\\", true, "C:\\\\", kUncDirText, 0},
      // Characters behind "X:\", by shell generation.
      {"C:\\A:B", true, "C:\\A:B", chars4, 0},
      {"C:\\A:B", false, "C:\\A:B", charsOld, 0},
      {"C:\\A|B", true, "C:\\A|B", chars4, 0},
      {"C:\\APPS\\APP (1)", false, "C:\\APPS\\APP (1)", charsOld, 0},
      {"C:\\APPS\\APP (1)", true, "C:\\APPS\\APP (1)", "", 'C'},
      {"C:\\A,B", false, "C:\\A,B", charsOld, 0},
      {"C:\\A[1]", true, "C:\\A[1]", "", 'C'},
      // The drive letter.
      {"1:\\APP", true, "1:\\APP", kNoDriveText, 0},
      {"?:\\APP", true, "?:\\APP", kNoDriveText, 0},
      {"z:\\x", false, "z:\\x", "", 'Z'},
      // Chinese names pass (GBK bytes of 软件 and 程序).
      {"C:\\软件\\程序", true, "C:\\软件\\程序", "", 'C'},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.win4 ? " (4)" : " (3)"));
    const TDirTextCheck check = CheckDirectoryText(c.typed, c.win4);
    EXPECT_EQ(check.text, c.text);
    EXPECT_EQ(check.refusal, c.refusal);
    EXPECT_EQ(check.driveLetter, c.letter);
  }
}

struct GroupCase {
  const char* typed;
  bool noIcons;
  bool win4;
  const char* text;
  std::string refusal;
};

// Blanks around the name go first, then leading, trailing and repeated backslashes:
// "\\Games\\\Cards\" becomes "Games\Cards". Emptiness is tested next, so "\\\" counts as no name
// even where backslashes are forbidden. Characters come last.
TEST(WizardChecksTest, GroupName) {
  const std::string chars4 =
      std::string("组名不能包括任何以下字符:\r\n\r\n") + "/ : * ? \" < > | ,";
  // The older shell also refuses the backslash, since the name may not hold a nested group there;
  // with the newer one "Games\Cards" passes.
  const std::string charsOld =
      std::string("组名不能包括任何以下字符:\r\n\r\n") + "\\ / : * ? \" < > | ,";
  const GroupCase cases[] = {
      {"\\\\Games\\\\\\Cards\\", false, true, "Games\\Cards", ""},
      {"\\\\Games\\\\\\Cards\\", false, false, "Games\\Cards", charsOld},
      {"  我的程序  ", false, true, "我的程序", ""},
      {"   ", false, true, "", kNoGroupText},
      {"\\", false, true, "", kNoGroupText},
      {"\\\\\\", false, false, "", kNoGroupText},
      {"A,B", false, true, "A,B", chars4},
      {"A:B", false, false, "A:B", charsOld},
      {"Games\\Cards", false, false, "Games\\Cards", charsOld},
      {"(Games) [1]", false, false, "(Games) [1]", ""},
      // With no icons chosen any text passes unchanged, even an empty one.
      {"", true, true, "", ""},
      {"  A|B\\\\ ", true, false, "  A|B\\\\ ", ""},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.win4 ? " (4)" : " (3)"));
    const TGroupCheck check = CheckGroupNameText(c.typed, c.noIcons, c.win4);
    EXPECT_EQ(check.text, c.text);
    EXPECT_EQ(check.refusal, c.refusal);
  }
}

// Blanks in the input are skipped and a single one is put between the characters that remain, so
// none stands at either end.
TEST(WizardChecksTest, SpacedCharListLeavesBlanksOut) {
  EXPECT_EQ(SpacedCharList(kDirInvalidCharsWin4), kWin4List);
  EXPECT_EQ(SpacedCharList(kDirInvalidCharsOld), kOldList);
  EXPECT_EQ(SpacedCharList(" a  b "), "a b");
  EXPECT_EQ(SpacedCharList(""), "");
}

// Both sizes are rounded down: 5 MB and 1023 bytes read as 5120 KB, and 2047 bytes as 1 KB. The
// free space must stay 64 bits wide, as 0x200000000 bytes are 8388608 KB but would be cut to zero
// in 32 bits.
TEST(WizardChecksTest, QuestionsShowWholeKilobytes) {
  EXPECT_EQ(DiskSpaceQuestion(5 * 1024 * 1024 + 1023, 2047),
            "安装程序需要至少 5120 KB 可用控件以安装, 但选择的驱动器只有 1 KB 有效.\r\n\r\n"
            "你想无论如何继续吗?");
  // Free space beyond 32 bits and a total beyond 2 GB read as they are.
  EXPECT_EQ(
      DiskSpaceQuestion(0xFFFFFFFFu, 0x200000000ull),
      "安装程序需要至少 4194303 KB 可用控件以安装, 但选择的驱动器只有 8388608 KB 有效.\r\n\r\n"
      "你想无论如何继续吗?");
  // The percent sign in the path has to come out as typed, so the path must not itself be read as
  // a format pattern.
  EXPECT_EQ(DirExistsQuestion("C:\\100%\\APP"),
            "目录 C:\\100%\\APP 已经存在.\r\n\r\n你愿意安装到该目录并覆盖原来的程序吗?");
}

// A tenth of a megabyte is 104857.6 bytes. So 104857 still fits in 0.1, while 104858 needs 0.2.
// The largest 32-bit value gives 4096.0, so a calculation that multiplies by ten first needs more
// than 32 bits.
TEST(WizardChecksTest, RequiredMegabytesRoundUpToTheNextTenth) {
  const struct {
    std::uint32_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      {1, "0.1"},
      {104857, "0.1"},
      {104858, "0.2"},
      {1048575, "1.0"},
      {1048576, "1.0"},
      {1048577, "1.1"},
      {1992294, "1.9"},
      {1992295, "2.0"},
      {0x7FFFFFFFu, "2048.0"},
      {0x80000000u, "2048.0"},
      {0xFFFFFFFFu, "4096.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequiredMBText(c.bytes), c.text) << c.bytes;
  }
}

// [name] is replaced first, then [name/ver], then [mb], each in one pass over the result so far.
// With the name "[name/ver]" the text "[name][name/ver]" becomes "[name/ver][name/ver]" and then
// "VV". A different order would change such results.
TEST(WizardChecksTest, TagsAreReplacedOneAfterTheOther) {
  const struct {
    const char* text;
    TWizardTagValues values;
    const char* result;
  } cases[] = {
      {"欢迎使用 [name] 安装程序. 本程序会安装 [name/ver] 到你的计算机上.",
       {"产品", "产品 1.0", "1.5"},
       "欢迎使用 产品 安装程序. 本程序会安装 产品 1.0 到你的计算机上."},
      {"[mb] MB, [mb]", {"A", "A 1", "0.1"}, "0.1 MB, 0.1"},
      // A name holding a later tag has it replaced too; a name holding its
      // own tag is not searched again.
      {"[name]", {"X[mb]", "", "2.0"}, "X2.0"},
      {"[name]", {"[name]", "", ""}, "[name]"},
      {"[name][name/ver]", {"[name/ver]", "V", ""}, "VV"},
      // Case-sensitive, and only whole tags.
      {"[NAME] [name [mb", {"A", "B", "C"}, "[NAME] [name [mb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceWizardTags(c.text, c.values), c.result) << c.text;
  }
}

}  // namespace
}  // namespace qz
