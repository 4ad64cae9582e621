// The uninstaller's files and its entry in the system's list of
// uninstallable programs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/format/undo_log.h"
#include "core/uninstall_plan.h"  // kUninstallKey
#include "win/win_file.h"

namespace qz {

// The two files the uninstaller DEDARU32.EXE works from: the data file
// UNINST0.nnn and the log file UNINST1.nnn in the application directory,
// both with the same three-digit number.  Empty without uninstall support.
struct TUninstallFiles {
  std::string DataFile;
  std::string LogFile;
};

// Chooses the first number 000..999 for which no file UNINST?.nnn exists in
// `appDir`, creates the empty data file (never replacing a file) and records
// it for undo.  Raises "不能在目的目录建立文件, 因为它包含太多的文件" when
// every number is taken, EInOutError when the file cannot be created.  The
// file is made with the uninstall files' security (CreateUninstallLogFile).
TUninstallFiles ReserveUninstallFiles(const std::string& appDir, TUndoChanges& undo);

// Creates the uninstall log `path` for writing, without sharing, into
// `file`.  For an administrator's installation (`adminInstall`) on NT the
// file is one that only administrators may change (owned by the
// Administrators group; SYSTEM and the group may change it, the users read
// it; nothing inherited from the folder), so that no other user can make an
// administrator's uninstaller do anything the installation did not record;
// a file already there by that name (somebody else's, made after the name
// was chosen) is deleted first, since its security would stay; what cannot
// be deleted fails the call with the deletion's error.  Where the
// system refuses the Administrators group as the owner, the owner is the
// system's default.  Elsewhere a plain file, an existing one replaced.
// Raises EInOutError.
void CreateUninstallLogFile(std::optional<WinFile>& file, const std::string& path,
                            bool adminInstall);

// The uninstaller's command line: "\"<winDir>\\DEDARU32.EXE\" /U \"<data>\" \"<log>\"".
std::string UninstallString(const std::string& winDir, const TUninstallFiles& files);

// Enters `productNameWithVersion` in the list of uninstallable programs, as
// the subkey "<name>_qz<K>" with the first K whose key does not exist; with
// `replaceEntries` every existing "<name>_qz<K>" is deleted first and K is 1.
// Returns false below Windows 4 (no such list) or when the list's key cannot
// be opened.  Raises "建立注册表键 %s 出错" or "写入注册表键 %s 出错"; the
// undo record is added only after both values are written.
bool RegisterUninstaller(const std::string& productNameWithVersion, bool replaceEntries,
                         const std::string& winDir, const TUninstallFiles& files,
                         TUndoChanges& undo);

}  // namespace qz
