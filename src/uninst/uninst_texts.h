// The uninstaller's texts and exit codes.
#pragma once

#include "core/unattended.h"

namespace qz {

// Exit codes of DEDARU32.EXE, for scripts that start it: the values of
// TExitCode that deployment tools know.
enum TUninstallExitCode : int {
  ueRemoved = ecSuccess,            // the product is removed (user files may stay)
  ueCommandLine = ecStartupFailed,  // the command line is not "/U" "data file" "log file"
  ueLogUnusable = ecStartupFailed,  // the log is missing, unreadable or damaged; nothing changed
  ueNotAdmin = ecStartupFailed,     // an administrator's installation, the user is not one
  ueLogUnprotected =
      ecStartupFailed,         // others than administrators may change the log; nothing changed
  ueBusy = ecBusy,             // another uninstaller works on this log; nothing changed
  ueDeclined = ecCancelled,    // the user answered No; nothing was changed
  ueNotAllRemoved = ecFailed,  // some items could not be removed (the log keeps them)
  ueRestartNeeded = ecRestartNeeded,  // removed; files in use are deleted at the next restart
};

// Caption of every box, and the application title before the log is read.
inline constexpr char kUninstCaption[] = "反安装";
// The application title and window caption once the log names the product.
inline constexpr char kUninstTitleFmt[] = "反安装 - %s";

inline constexpr char kUsageText[] =
    "反安装程序的命令行不正确.\r\n\r\n用法: DEDARU32.EXE /U \"数据文件\" \"记录文件\"";
inline constexpr char kRunLogFailedFmt[] = "The uninstaller cannot create the log file %s: %s";
inline constexpr char kLogMissingFmt[] =
    "找不到反安装记录文件 %s.\r\n\r\n程序可能已经被反安装. 没有更改任何东西.";
inline constexpr char kLogUnreadableFmt[] =
    "不能读取反安装记录文件 %s (%s).\r\n\r\n没有更改任何东西.";
inline constexpr char kLogDamagedFmt[] =
    "反安装记录文件 %s 已经破损, 不能反安装程序.\r\n\r\n没有更改任何东西.";
inline constexpr char kLogUnprotectedFmt[] =
    "反安装记录文件 %s 可以被管理员以外的用户更改, 为了安全不能使用它. 请让管理员检查这个文件, "
    "只允许 Administrators 和 SYSTEM 更改它, 然后再运行反安装程序.\r\n\r\n没有更改任何东西.";
inline constexpr char kNotAdminFmt[] = "%s 是由管理员安装的. 你必须以管理员身份登录才能反安装它.";
inline constexpr char kBusyFmt[] = "反安装程序已经在清除 %s. 请等待它完成.";
inline constexpr char kConfirmFmt[] = "你确定要从你的计算机完全清除 %s 及其所有组件吗?";
inline constexpr char kProgressFmt[] = "正在从你的计算机清除 %s, 请稍候...";
inline constexpr char kRemovedFmt[] = "%s 已经成功地从你的计算机清除.";
inline constexpr char kDirsKeptText[] = "\r\n\r\n以下目录还有你的文件, 所以没有被清除:\r\n";
inline constexpr char kNotRemovedFmt[] = "%s 的反安装已经完成, 但以下项目不能被清除:\r\n";
inline constexpr char kNotRemovedHint[] = "\r\n你可以手动清除它们, 或者再次运行反安装程序.";
// Added when the ways back to the uninstaller stay for the next run.
inline constexpr char kEntryKeptFmt[] =
    "\r\n\r\n%s 仍然留在已安装程序的列表中, 从那里再次运行反安装程序就可以完成清除.";
inline constexpr char kIconKeptFmt[] =
    "\r\n\r\n反安装图标 \"%s\" 仍然保留, 再次运行它就可以完成清除.";
inline constexpr char kRestartText[] =
    "\r\n\r\n某些文件正在使用中. 它们将在你下次重新启动计算机时被清除.";
inline constexpr char kMoreItemsFmt[] = "...以及其他 %d 个项目";

}  // namespace qz
