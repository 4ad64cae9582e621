// System-level helpers of the installation: replacing a file at the next
// restart, writing shell links, raising shared-use counts, and COM for the
// program's lifetime.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/shared_count.h"

namespace qz {

// COM for the program's lifetime.  Raises "联合初始化失败" when CoInitialize
// fails (S_FALSE, COM already started on this thread, is no failure); ends
// COM again when it goes out of scope.
class TComInitialization {
 public:
  TComInitialization();
  ~TComInitialization();
  TComInitialization(const TComInitialization&) = delete;
  TComInitialization& operator=(const TComInitialization&) = delete;
};

// The whole contents of the file `path` (others may read it meanwhile).
// Raises EInOutError.
std::string ReadWholeFile(const std::string& path);

// Writes `text` as the whole new file `path` (created or replaced).  Raises
// EInOutError; a file left half written is the caller's to remove.
using TWholeFileWriter = std::function<void(const std::string& path, const std::string& text)>;
void WriteWholeFile(const std::string& path, const std::string& text);

// Arranges that at the next restart `source` replaces `dest` (or, with an
// empty `dest`, is deleted).  On NT through MoveFileEx, raising "MoveFileEx
// 失败; 代码 %d." on failure.  On the Windows 95 family by rewriting
// WININIT.INI in `winDir`: an existing file is first renamed to
// `makeBackupName()` and read from there, the new file is written with
// `writer`, then the old copy is deleted.  When reading or writing fails,
// the half-written file is removed and the old copy put back under its
// name, so the moves other programs queued are not lost; the error (an
// EInOutError with the system's code and text) passes on.
// The caller sets the program's restart flag before calling: it must be set
// even when this fails.
void QueueRestartMove(const std::string& source, const std::string& dest, const std::string& winDir,
                      const std::function<std::string()>& makeBackupName,
                      const TWholeFileWriter& writer = WriteWholeFile);

// The same for setup's run: in its Windows directory, after setting
// RestartNeeded, so that the restart is asked for also when queueing fails.
void QueueRestartMove(const std::string& source, const std::string& dest);

// Takes back the move of `source` (still there) to `dest` that
// QueueRestartMove queued, so that a rollback leaves nothing for the next
// start to do: on the 95 family its line leaves WININIT.INI in setup's
// Windows directory (the other lines stay).  NT keeps its list in the registry and
// passes over a move whose source is gone at the restart: the caller
// deletes the source.  Raises EInOutError when WININIT.INI cannot be
// rewritten (it stays as it was), or when the copy of the old list made
// while rewriting it cannot be deleted.
void CancelRestartMove(const std::string& source, const std::string& dest);

// Writes the shell link `linkFile`.  The working directory and the icon are
// set only when given.  Raises when the shell link object or one of its two
// interfaces cannot be had, and "不能保存快捷方式\"%s\" (代码: %d)" with the
// link file and the HRESULT when the link cannot be saved; the results of
// the setter calls are not checked.  COM must be started on the calling
// thread.
void MakeShellLink(const std::string& linkFile, const std::string& description,
                   const std::string& target, const std::string& arguments,
                   const std::string& workDir, const std::string& iconFile, int iconIndex);

// The arguments the shell link `linkFile` passes to its program; nothing
// when the file is no link that can be read.  COM must be started on the
// calling thread.
std::optional<std::string> ReadShellLinkArguments(const std::string& linkFile);

// The command line of the item `item` of the Program Manager group `group`
// as Program Manager describes it; nothing when Program Manager does not
// answer, has no such item or does not describe its groups.
std::optional<std::string> ProgmanItemCommandLine(const std::string& group,
                                                  const std::string& item);

// The key of the shared-use counts under HKEY_LOCAL_MACHINE.
inline constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Opens (creating it when missing) the SharedDLLs key with query and set
// access; raises "打开注册表键 %s 出错" naming the key.
HKEY OpenSharedDllsKey();

// The count stored under `fileName` in `key`: `present` tells whether the
// value exists; the result is empty when it exists but holds no count.
std::optional<TSharedCount> ReadSharedCount(HKEY key, const std::string& fileName, bool& present);

// Adds one to the shared-use count of `fileName`; `alreadyExisted` says
// whether the file was there before this installation.  Raises only when
// the key cannot be opened; a failing write is not reported.
void RaiseSharedCount(const std::string& fileName, bool alreadyExisted);

}  // namespace qz
