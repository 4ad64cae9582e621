// Playing the undo log back, newest record first: rolling a failed or
// cancelled installation back, or removing an installed product.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/format/undo_log.h"
#include "win/message_box_fn.h"

namespace qz {

// Plays every record of `log` back, newest first, and removes it; afterwards
// the log holds no records (its title and admin flag stay).  In rollback
// mode (`uninstalling` false) files that were there before stay, with the
// contents they had before the installation replaced them, and so do files
// listed only for uninstall; in uninstall mode they go too, and a shared file
// that no program uses any more is deleted only when the user agrees.
// A record that fails never stops the playback: its error is shown in a box
// captioned "反安装" (the silent abort is not shown) and the next record
// follows.  Returns true when nothing that counts failed.  Raises only when
// the DDE client cannot start (before any record is touched) or when the
// box itself fails; the records not yet played back then stay in `log`.
bool PerformUndo(TUndoChanges& log, bool uninstalling, const TMessageBoxFn& messageBox);

// What the uninstaller follows and decides while the playback runs.  Every
// member may be left empty.
struct TUndoPlaybackHooks {
  // After each record (played back, failed or passed over); `remaining`
  // records are still to come, `failed` tells whether this one failed in a
  // way that counts.
  std::function<void(std::size_t remaining, bool failed)> RecordDone;
  // The newest record not yet played back is a shared file whose count has
  // just been lowered (the shared-file question may come next).
  std::function<void()> SharedCountLowered;
  // An interrupted run already lowered the count of the newest record: it
  // is not lowered again; when the count is gone the file was this
  // product's alone, and the question is asked while the file is there.
  bool NewestCountLowered = false;
  // Uninstall mode: a file that exists and cannot be deleted now (it is in
  // use) is handed here to be deleted at the next restart; when this
  // raises, the file counts as not removed.  Empty: the file counts as not
  // removed at once.
  std::function<void(const std::string& fileName)> DeleteAtRestart;
  // An item that could not be removed: a file, a registry key, a COM
  // server, or the message of a record that failed.
  std::function<void(const std::string& item)> NotRemoved;
};

// PerformUndo with the uninstaller's hooks.
bool PerformUndo(TUndoChanges& log, bool uninstalling, const TMessageBoxFn& messageBox,
                 const TUndoPlaybackHooks& hooks);

// Takes one user off the shared-use count of `fileName`; true when the count
// reached zero and its value was deleted.  A count that cannot be read
// counts as two users.  Raises "打开注册表键 %s 出错" when the key cannot be
// opened.
bool LowerSharedCount(const std::string& fileName);

// True when `section` of `iniFile` (WIN.INI when empty) holds no keys.
bool IniSectionEmpty(const std::string& section, const std::string& iniFile);

// The shared-file question of uninstall mode, as the user sees it.
std::string SharedFileQuestion(const std::string& fileName);
inline constexpr char kSharedFileCaption[] = "清除共享的文件吗?";

// Caption of the box of a record that failed.
inline constexpr char kUndoErrorCaption[] = "反安装";

// Before removing a directory the playback waits while a directory removed
// earlier inside it is still reported by the file system: at most this
// many passes, sleeping this many milliseconds after each.
inline constexpr int kPendingRemovalPasses = 20;
inline constexpr DWORD kPendingRemovalSleep = 250;

}  // namespace qz
