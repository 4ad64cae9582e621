// The rules of the wizard's destination-directory and program-group checks
// and of its text tags, without a system call: normalising the typed text,
// the forbidden characters by shell generation, the disk-space arithmetic
// and the texts of the boxes.  The wizard (src/setup/wizard_checks.*) adds
// the drive, the free space, the existing directory and the boxes.
//
// Texts are byte strings in the ANSI code page.  The character tests look at
// single bytes, as the rest of the program does with its backslash tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Characters a directory may not hold after "X:\".  From Windows 4 on the
// short set; before, also the comma, parentheses and brackets.
inline constexpr char kDirInvalidCharsWin4[] = "/:*?\"<>|";
inline constexpr char kDirInvalidCharsOld[] = "/:*?\"<>|,()[]";
// Characters a group name may not hold.  Before Windows 4 the backslash too:
// Program Manager groups do not nest, Start-menu folders do.
inline constexpr char kGroupInvalidCharsWin4[] = "/:*?\"<>|,";
inline constexpr char kGroupInvalidCharsOld[] = "\\/:*?\"<>|,";

std::string_view DirInvalidChars(bool win4Shell);
std::string_view GroupInvalidChars(bool win4Shell);

// The characters of `set` in their order, blanks left out, separated by one
// blank each: "/:*" gives "/ : *".
std::string SpacedCharList(std::string_view set);

// The refusals and questions of the checks.
inline constexpr char kUncDirText[] =
    "安装程序不能安装到通用命名标准(UNC)目录。如果你正在尝试安装到一个网络，你需要MAP这个网络驱动器"
    "。";
inline constexpr char kFullPathText[] = "你必须输入包括盘符在内的完整路径；例如：\r\nC:\\APP";
inline constexpr char kDirCharsFormat[] = "目录名不能包括任何的以下字符在冒号后面:\r\n\r\n%s";
inline constexpr char kNoDriveText[] = "你选择的驱动器不存在。请选择其他。";
inline constexpr char kDiskSpaceFormat[] =
    "安装程序需要至少 %d KB 可用控件以安装, 但选择的驱动器只有 %d KB "
    "有效.\r\n\r\n你想无论如何继续吗?";
inline constexpr char kDiskSpaceCaption[] = "没有足够的磁盘空间";
inline constexpr char kDirExistsFormat[] =
    "目录 %s 已经存在.\r\n\r\n你愿意安装到该目录并覆盖原来的程序吗?";
inline constexpr char kDirExistsCaption[] = "路径已经存在";
inline constexpr char kNoGroupText[] = "你必须输入一个组名.";
inline constexpr char kGroupCharsFormat[] = "组名不能包括任何以下字符:\r\n\r\n%s";

// The part of the directory check that needs no system: `text` trimmed of
// blanks and control characters, then tested for a doubled backslash (UNC),
// the "X:\" form with at least one byte behind it, the forbidden characters
// behind "X:\" and a drive letter A..Z (either case).
struct TDirTextCheck {
  std::string text;      // trimmed: what the edit shows afterwards
  std::string refusal;   // the error box text; empty when the text passed
  char driveLetter = 0;  // upper-case letter of the drive when the text passed
};
TDirTextCheck CheckDirectoryText(std::string_view text, bool win4Shell);

// The question when the files need more than the drive has free; the sizes
// are shown in whole kilobytes (rounded down).
std::string DiskSpaceQuestion(std::uint32_t totalFileBytes, std::uint64_t freeBytes);

// The question when the chosen directory exists already.
std::string DirExistsQuestion(std::string_view dir);

// The group check: unless `noIcons`, `text` is trimmed, every run of
// backslashes becomes one, and a leading and one trailing backslash are
// removed; then it may not be empty nor hold a forbidden character.
struct TGroupCheck {
  std::string text;     // what the edit shows afterwards
  std::string refusal;  // the error box text; empty when the name passed
};
TGroupCheck CheckGroupNameText(std::string_view text, bool noIcons, bool win4Shell);

// The space the files need, in megabytes with one decimal, rounded up to the
// next tenth: 0 bytes "0.0", 1 byte "0.1", 1048576 bytes "1.0", 1048577
// bytes "1.1".  The byte count is unsigned: totals of 2 GB and more read as
// what they are.
std::string RequiredMBText(std::uint32_t totalFileBytes);

// The wizard's text tags, replaced one after the other over the whole text:
// "[name]", then "[name/ver]", then "[mb]".  An inserted value is never
// searched for its own tag again, but it is for the later ones.
struct TWizardTagValues {
  std::string_view productName;
  std::string_view productNameWithVersion;
  std::string_view requiredMB;
};
std::string ReplaceWizardTags(std::string_view text, const TWizardTagValues& values);

}  // namespace qz
