// The installation run: every step in its fixed order, the uninstall log
// saved on success, everything rolled back on failure or cancel.
#pragma once

#include <functional>
#include <string>

#include "core/format/stream.h"
#include "core/format/undo_log.h"
#include "engine/install_context.h"

namespace qz {

// The box after the error box of a failed installation.
inline constexpr char kInstallFailedText[] =
    "安装程序不能完成.\r\n\r\n请纠正错误然后再运行安装程序.";

// The error when files go to the Windows directory and the user may not
// write there (on NT, a user who is no administrator).
inline constexpr char kWinDirNotWritableFmt[] =
    "安装程序必须把文件安装到 Windows 目录 %s, 但是你没有写入这个目录的权限.\r\n\r\n"
    "请以管理员身份登录后再运行安装程序";

// Runs the directory step, the uninstall registration, the file, icon, INI,
// registry and uninstall-delete steps, saves the uninstall log and drops the
// records.  Returns true when all of that succeeded.  Otherwise every
// recorded change has been rolled back and the result is false: a failure
// was shown first in the exception box and then with kInstallFailedText; a
// silent abort (the user's Abort, a confirmed cancel) shows nothing.
bool RunInstallationSteps(TInstallContext& context);

// Writes `log` as the uninstall log `fileName`: created (or replaced) for
// writing without sharing through the system's file calls, so a failure
// carries the system's error code; an administrator's only administrators
// may change (CreateUninstallLogFile).  When writing fails after the file was
// created, the partly written file is deleted before the error passes on,
// so no half log keeps the application directory alive.
void SaveUninstallLog(const TUndoChanges& log, const std::string& fileName);

// The same with the bytes written by `write` (tests put a failing writer in).
void SaveUninstallLog(const std::string& fileName, const std::function<void(ByteSink&)>& write,
                      bool adminInstall = false);

}  // namespace qz
