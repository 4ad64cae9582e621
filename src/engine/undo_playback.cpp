#include "engine/undo_playback.h"

#include <windows.h>

#include <ddeml.h>
#include <shlobj.h>

#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/progman.h"
#include "core/shared_count.h"
#include "core/silent_abort.h"
#include "core/startup_rules.h"
#include "core/text.h"
#include "engine/com_server.h"
#include "engine/inst_func.h"
#include "win/dde.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/registry.h"
#include "win/registry_root.h"
#include "win/shell_change.h"
#include "win/system_calls.h"
#include "win/system_dirs.h"
#include "win/win_file.h"

namespace qz {
namespace {

bool SharedCountPresent(const std::string& fileName) {
  RegKey key(OpenSharedDllsKey());
  bool present = false;
  ReadSharedCount(key.Get(), fileName, present);
  return present;
}

// The state of one PerformUndo call.
class Playback {
 public:
  Playback(TDDE& dde, bool uninstalling, const TMessageBoxFn& messageBox,
           const TUndoPlaybackHooks& hooks)
      : dde_(dde),
        uninstalling_(uninstalling),
        messageBox_(messageBox),
        hooks_(hooks),
        newestCountLowered_(hooks.NewestCountLowered) {}
  ~Playback() {
    if (conversation_ != nullptr) {
      dde_.Disconnect(conversation_);
    }
    if (service_ != nullptr) {
      dde_.FreeStringHandle(service_);
    }
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  bool result = true;
  bool recordFailed = false;  // the record being played back failed

  void Play(const TUndoRecord& record);

  // A failure that counts, with the item it concerns.
  void Failed(const std::string& item) {
    result = false;
    recordFailed = true;
    if (hooks_.NotRemoved) {
      hooks_.NotRemoved(item);
    }
  }

  // The resume state applies to the first record played back only.
  void FirstRecordDone() { newestCountLowered_ = false; }

  // Tells the shell about every changed directory that is still there.
  void NotifyChangedDirs() {
    for (std::size_t i = 0; i < changedDirs_.Count(); ++i) {
      if (DirectoryPresent(changedDirs_[i])) {
        NotifyShellChange(SHCNE_UPDATEDIR, SHCNF_FLUSH, changedDirs_[i].c_str());
      }
    }
    changedDirs_.Clear();
  }

 private:
  void RemoveCreatedDir(const std::string& path, std::uint32_t param);
  void RemoveFile(const std::string& path, std::string second, std::uint32_t flags);
  void RestoreFile(const std::string& path, const std::string& saved);
  void DeleteWithCompanions(const std::string& fileName, bool notify);
  bool ProgmanConnected();
  void RemoveProgramItem(const std::string& group, const std::string& item);
  void RestoreProgramItem(const std::string& group, const std::string& item,
                          const std::string& addItem);
  void RestoreLink(const std::string& path, const std::string& hex, const std::string& writeTime,
                   std::uint32_t flags);
  void RestoreRegValue(HKEY root, const std::vector<std::string>& texts);
  void RestoreIniValue(const std::vector<std::string>& texts);
  void RemoveIniValue(const std::string& iniFile, const std::string& section,
                      const std::string& key);
  void RemoveIniSection(const std::string& iniFile, const std::string& section);
  void RemoveRegKeyTree(HKEY root, const std::string& subKey);
  void BlankRegDefault(HKEY root, const std::string& subKey);
  void RemoveRegValue(HKEY root, const std::string& subKey, const std::string* valueName);

  TDDE& dde_;
  bool uninstalling_;
  const TMessageBoxFn& messageBox_;
  const TUndoPlaybackHooks& hooks_;
  bool newestCountLowered_;
  HSZ service_ = nullptr;
  HCONV conversation_ = nullptr;
  bool connectTried_ = false;  // one attempt per playback
  TSimpleStringList removedDirs_;
  TSimpleStringList changedDirs_;
};

void Playback::Play(const TUndoRecord& record) {
  const std::vector<std::string> texts = record.Texts();
  auto text = [&texts](std::size_t n) { return n < texts.size() ? texts[n] : std::string(); };
  switch (record.Kind) {
    case ukRemoveDirectory:
      RemoveCreatedDir(text(0), record.Param);
      break;
    case ukRemoveFile:
      RemoveFile(text(0), text(1), record.Param);
      break;
    case ukRestoreFile:
      RestoreFile(text(0), text(1));
      break;
    case ukRemoveProgramItem:
      RemoveProgramItem(text(0), text(1));
      break;
    case ukRemoveIniValue:
      RemoveIniValue(text(0), text(1), text(2));
      break;
    case ukRemoveIniSection:
      RemoveIniSection(text(0), text(1));
      break;
    case ukRestoreIniValue:
      RestoreIniValue(texts);
      break;
    case ukRestoreLink:
      RestoreLink(text(0), text(1), text(2), record.Param);
      break;
    case ukRestoreProgramItem:
      RestoreProgramItem(text(0), text(1), text(2));
      break;
    case ukRestoreRegValue:
    case ukRemoveRegKeyTree:
    case ukBlankRegDefault:
    case ukRemoveEmptyRegKey:
    case ukRemoveRegValue: {
      // A root the log cannot name is never used as a handle (see
      // RootKeyFromValue); the record fails without a box of its own.
      HKEY root = RootKeyFromValue(record.Param);
      if (root == nullptr) {
        Failed(text(0));
        break;
      }
      const std::string subKey = text(0);
      if (record.Kind == ukRemoveRegKeyTree) {
        RemoveRegKeyTree(root, subKey);
      } else if (record.Kind == ukBlankRegDefault) {
        BlankRegDefault(root, subKey);
      } else if (record.Kind == ukRestoreRegValue) {
        RestoreRegValue(root, texts);
      } else if (record.Kind == ukRemoveEmptyRegKey) {
        RemoveRegValue(root, subKey, nullptr);
      } else {
        const std::string valueName = text(1);
        RemoveRegValue(root, subKey, &valueName);
      }
      break;
    }
    default:
      break;  // an unknown kind is dropped without action
  }
}

void Playback::RemoveCreatedDir(const std::string& path, std::uint32_t param) {
  if (!DirectoryPresent(path)) {
    return;
  }
  // The program's own current directory must not keep the directory alive.
  SetCurrentDirectoryA(WindowsDirPath().c_str());
  // A directory removed a moment ago may still be on its way out (the
  // Windows 95 family and network drives report it for a while), and would
  // keep its parent from being removed.
  for (int pass = 0; pass < kPendingRemovalPasses; ++pass) {
    bool pending = false;
    for (std::size_t i = 0; i < removedDirs_.Count() && !pending; ++i) {
      const std::string& removed = removedDirs_[i];
      if (removed.size() > path.size() && removed.compare(0, path.size(), path) == 0 &&
          removed[path.size()] == '\\') {
        WIN32_FIND_DATAA data;
        FindHandle search(FindFirstFileA(removed.c_str(), &data));
        pending = search.Valid() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      }
    }
    if (!pending) {
      break;
    }
    Sleep(kPendingRemovalSleep);
  }
  if (!SysRemoveDirectory(path)) {
    return;  // not empty (a file of the user's), or in use: it stays
  }
  removedDirs_.AddIfMissing(path);
  if (param & udShellNotify) {
    NotifyShellChange(SHCNE_RMDIR, 0, path.c_str());
    changedDirs_.AddIfMissing(StripTrailingBackslashKeepRoot(DirectoryPartOf(path)));
  }
}

void Playback::RemoveFile(const std::string& path, std::string second, std::uint32_t flags) {
  if (uninstalling_ || second.empty()) {
    second = path;
  }
  const bool notify = (flags & ufShellNotify) != 0;
  // A copy that waits for the restart stands for a file that was there
  // before (only an existing file is replaced at the restart), shared or
  // not.  The copy goes, whatever the count says: the move queued for the
  // restart then finds nothing to put over the file.
  if (!uninstalling_ && ((flags & ufPreexisting) || second != path)) {
    if (flags & ufSharedCount) {
      LowerSharedCount(path);
    }
    if (second != path) {
      // The move queued for the restart goes with it; the copy goes even
      // when that fails, and the failure is reported after.
      try {
        CancelRestartMove(second, path);
      } catch (const std::exception&) {
        DeleteWithCompanions(second, notify);
        throw;
      }
      DeleteWithCompanions(second, notify);
    }
    return;
  }
  if (flags & ufSharedCount) {
    bool lastUser;
    if (newestCountLowered_) {
      // Lowered by the run that was stopped: lowering again would take a
      // user away from another product.  A count that is gone was ours.
      lastUser = !SharedCountPresent(path);
    } else {
      const bool counted = SharedCountPresent(path);
      lastUser = LowerSharedCount(path);
      if (counted && hooks_.SharedCountLowered) {
        hooks_.SharedCountLowered();
      }
    }
    if (!lastUser || !FilePresent(second)) {
      return;
    }
    if (uninstalling_ && messageBox_(SharedFileQuestion(path), kSharedFileCaption,
                                     MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return;
    }
  }
  // When uninstalling, a server that is already gone (a run stopped right
  // after deleting it) has nothing left to unregister.
  if ((flags & ufComServer) && second == path && !(uninstalling_ && !FilePresent(path)) &&
      !UnregisterComServer(path)) {
    Failed(path);  // the file is deleted all the same
  }
  if (!uninstalling_ && (flags & ufUninstallOnly)) {
    return;
  }
  DeleteWithCompanions(second, notify);
}

void Playback::RestoreFile(const std::string& path, const std::string& saved) {
  if (saved.empty() || !FilePresent(saved)) {
    return;  // put back already, or deleted when the installation completed
  }
  if (uninstalling_) {
    DeleteWithCompanions(saved, false);  // a copy whose deletion is still queued
    return;
  }
  // The file that replaced it goes first; when it cannot, the earlier
  // contents stay under the saved name rather than be lost.
  if ((FilePresent(path) && !SysDeleteFile(path)) || !SysMoveFile(saved, path)) {
    Failed(path);
  }
}

void Playback::DeleteWithCompanions(const std::string& fileName, bool notify) {
  const std::size_t dot = fileName.find_last_of(".\\:");
  if (dot != std::string::npos && fileName[dot] == '.' &&
      SameTextAsciiCase(std::string_view(fileName).substr(dot), ".HLP")) {
    // The help system's index files, made next to the help file when it
    // was first opened.
    const std::string base = fileName.substr(0, dot);
    SysDeleteFile(base + ".GID");
    SysDeleteFile(base + ".FTS");
  }
  if (!FilePresent(fileName)) {
    return;
  }
  if (!SysDeleteFile(fileName)) {
    if (uninstalling_ && hooks_.DeleteAtRestart) {
      try {
        hooks_.DeleteAtRestart(fileName);
        return;
      } catch (const std::exception&) {
      }
    }
    Failed(fileName);
    return;
  }
  if (notify) {
    NotifyShellChange(SHCNE_DELETE, 0, fileName.c_str());
    changedDirs_.AddIfMissing(StripTrailingBackslashKeepRoot(DirectoryPartOf(fileName)));
  }
}

// Connects once per playback; false when no Program Manager answered, then
// or before.  Raises the DDE client's errors.
bool Playback::ProgmanConnected() {
  if (conversation_ == nullptr) {
    // No Program Manager answered before: the other records are skipped
    // without asking again.
    if (connectTried_) {
      return false;
    }
    connectTried_ = true;
    if (service_ == nullptr) {
      service_ = dde_.MakeStringHandle(kProgmanService);
    }
    conversation_ = dde_.Connect(service_, service_);
  }
  return true;
}

void Playback::RemoveProgramItem(const std::string& group, const std::string& item) {
  // Program Manager may be gone, or never was: nothing of this counts.
  try {
    if (!ProgmanConnected()) {
      return;
    }
    if (!item.empty()) {
      dde_.Execute(conversation_, ShowGroupCommand(group) + DeleteItemCommand(item), true);
      return;
    }
    HSZ groupHandle = dde_.MakeStringHandle(group);
    bool empty = false;
    try {
      HDDEDATA dataHandle = nullptr;
      const BYTE* data = nullptr;
      DWORD size = 0;
      try {
        dde_.Request(conversation_, groupHandle, kProgmanReplyFormat, dataHandle, data, size);
      } catch (...) {
        if (data != nullptr) {
          dde_.ReleaseData(dataHandle);
        }
        throw;
      }
      empty = ProgmanGroupIsEmpty(ProgmanReplyText(data, size));
      dde_.ReleaseData(dataHandle);
    } catch (...) {
      dde_.FreeStringHandle(groupHandle);
      throw;
    }
    dde_.FreeStringHandle(groupHandle);
    if (empty) {
      dde_.Execute(conversation_, DeleteGroupCommand(group), true);
    }
  } catch (const std::exception&) {
  }
}

void Playback::RestoreProgramItem(const std::string& group, const std::string& item,
                                  const std::string& addItem) {
  // As for the removal of an item, nothing of this counts.
  try {
    if (!ProgmanConnected()) {
      return;
    }
    // ReplaceItem keeps the place of the installation's item for the old
    // one.  An uninstall puts the old item back only over the
    // installation's; a rollback also when that one was never made.
    const std::string show = ShowGroupCommand(group);
    if (!dde_.Execute(conversation_, show + ReplaceItemCommand(item) + addItem, true) &&
        !uninstalling_) {
      dde_.Execute(conversation_, show + addItem, true);
    }
  } catch (const std::exception&) {
  }
}

void Playback::RestoreLink(const std::string& path, const std::string& hex,
                           const std::string& writeTime, std::uint32_t flags) {
  // An uninstall leaves a file that the user removed meanwhile removed.
  if (uninstalling_ && !FilePresent(path)) {
    return;
  }
  const std::optional<std::string> contents = BytesFromHexText(hex);
  const std::optional<std::string> time = BytesFromHexText(writeTime);
  if (!contents || (time && time->size() != sizeof(FILETIME))) {
    Failed(path);
    return;
  }
  const bool existed = FilePresent(path);
  try {
    WinFile file(path, WinFile::Mode::kCreate);
    file.Write(contents->data(), contents->size());
    if (time && !time->empty()) {
      FILETIME written;
      std::memcpy(&written, time->data(), sizeof written);
      SysSetFileTime(file.Handle(), nullptr, nullptr, &written, path);
    }
    file.Close();
  } catch (const std::exception&) {
    Failed(path);
    return;
  }
  if (flags & ufShellNotify) {
    NotifyShellChange(existed ? SHCNE_UPDATEITEM : SHCNE_CREATE, 0, path.c_str());
    changedDirs_.AddIfMissing(StripTrailingBackslashKeepRoot(DirectoryPartOf(path)));
  }
}

// A value or an INI entry that was there before the installation comes back
// in a rollback and stays in an uninstall (the user or another program may
// have changed it since); one that was not there goes in both.

// Texts: subkey, value name, and when the value was there its type and its
// data in hexadecimal.
void Playback::RestoreRegValue(HKEY root, const std::vector<std::string>& texts) {
  const std::string subKey = texts.empty() ? std::string() : texts[0];
  const std::string name = texts.size() > 1 ? texts[1] : std::string();
  const std::string item = subKey + "\\" + name;
  const bool wasThere = texts.size() >= 4;
  if (wasThere && uninstalling_) {
    return;
  }
  if (!wasThere) {
    RegKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) ==
            ERROR_SUCCESS &&
        RegValuePresent(key.Get(), name) && SysRegDeleteValue(key.Get(), name) != ERROR_SUCCESS) {
      Failed(item);
    }
    return;
  }
  const std::optional<std::string> data = BytesFromHexText(texts[3]);
  RegKey key;
  DWORD disposition = 0;
  if (!data ||
      SysRegCreateKey(root, subKey, KEY_SET_VALUE, key.Receive(), &disposition) != ERROR_SUCCESS ||
      SysRegSetValue(key.Get(), name.c_str(), static_cast<DWORD>(ParseDecimalInt(texts[2])),
                     data->data(), static_cast<DWORD>(data->size())) != ERROR_SUCCESS) {
    Failed(item);
  }
}

// Texts: INI file, section, key, and when the entry was there its value.
// INI writes do not count, as for the removal of an entry.
void Playback::RestoreIniValue(const std::vector<std::string>& texts) {
  const bool wasThere = texts.size() >= 4;
  if (texts.size() < 3 || (wasThere && uninstalling_)) {
    return;
  }
  SysWriteProfileString(texts[1].c_str(), texts[2].c_str(), wasThere ? texts[3].c_str() : nullptr,
                        texts[0]);
}

void Playback::RemoveIniValue(const std::string& iniFile, const std::string& section,
                              const std::string& key) {
  SysWriteProfileString(section.c_str(), key.c_str(), nullptr, iniFile);
  if (IniSectionEmpty(section, iniFile)) {
    RemoveIniSection(iniFile, section);
  }
}

void Playback::RemoveIniSection(const std::string& iniFile, const std::string& section) {
  SysWriteProfileString(section.c_str(), nullptr, nullptr, iniFile);
}

void Playback::RemoveRegKeyTree(HKEY root, const std::string& subKey) {
  if (IsRootSubKey(subKey)) {
    return;  // never the whole root (a damaged or hand-made log)
  }
  RegKey key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return;
  }
  key.Close();
  if (!DeleteRegKeyTree(root, subKey)) {
    Failed(subKey);
  }
}

void Playback::BlankRegDefault(HKEY root, const std::string& subKey) {
  RegKey key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return;
  }
  const BYTE empty = 0;
  if (SysRegSetValue(key.Get(), nullptr, REG_SZ, &empty, 1) != ERROR_SUCCESS) {
    Failed(subKey);
  }
}

void Playback::RemoveRegValue(HKEY root, const std::string& subKey, const std::string* valueName) {
  RegKey key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) !=
      ERROR_SUCCESS) {
    return;
  }
  if (valueName != nullptr && RegValuePresent(key.Get(), *valueName) &&
      SysRegDeleteValue(key.Get(), *valueName) != ERROR_SUCCESS) {
    Failed(subKey + "\\" + *valueName);
  }
  DWORD subKeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    Failed(subKey);
    return;
  }
  key.Close();
  if (subKeys == 0 && values == 0 && !IsRootSubKey(subKey) && !DeleteRegKeyTree(root, subKey)) {
    Failed(subKey);
  }
}

}  // namespace

bool LowerSharedCount(const std::string& fileName) {
  RegKey key(OpenSharedDllsKey());
  bool present = false;
  const std::optional<TSharedCount> stored = ReadSharedCount(key.Get(), fileName, present);
  if (!present) {
    return false;
  }
  const TSharedCount count = LoweredSharedCount(stored);
  if (count.Count == 0) {
    SysRegDeleteValue(key.Get(), fileName);
    return true;
  }
  const std::string data = SharedCountData(count);
  SysRegSetValue(key.Get(), fileName.c_str(), count.Store, data.data(),
                 static_cast<DWORD>(data.size()));
  return false;
}

bool IniSectionEmpty(const std::string& section, const std::string& iniFile) {
  char buffer[256] = {};
  if (iniFile.empty()) {
    GetProfileStringA(section.c_str(), nullptr, "", buffer, sizeof buffer);
  } else {
    GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, sizeof buffer, iniFile.c_str());
  }
  return buffer[0] == '\0';
}

std::string SharedFileQuestion(const std::string& fileName) {
  return FormatText(
      "系统显示以下的共享文件不在被其他任何程序所使用. 你愿意反安装程序清除这个文件吗?\r\n\r\n%s"
      "\r\n\r\n如果任何程序仍然使用这个文件而它被清除了, 那些程序或许不能完全地运行.如果你不肯定, "
      "选择\"否\". 把文件留下在你的系统不会造成任何伤害.",
      {fileName});
}

bool PerformUndo(TUndoChanges& log, bool uninstalling, const TMessageBoxFn& messageBox) {
  return PerformUndo(log, uninstalling, messageBox, TUndoPlaybackHooks());
}

bool PerformUndo(TUndoChanges& log, bool uninstalling, const TMessageBoxFn& messageBox,
                 const TUndoPlaybackHooks& hooks) {
  TDDE dde;
  // The records move out of the log and are dropped one by one as they are
  // played back; should anything escape, the rest goes back into the log.
  std::vector<TUndoRecord> pending = log.Records();
  log = TUndoChanges(log.AppTitle(), log.AdminInstall());
  Playback playback(dde, uninstalling, messageBox, hooks);
  try {
    while (!pending.empty()) {
      playback.recordFailed = false;
      try {
        playback.Play(pending.back());
      } catch (const SilentAbort&) {
        playback.result = false;
        playback.recordFailed = true;
      } catch (const std::exception& e) {
        playback.Failed(e.what());
        messageBox(std::string(e.what()) + ".", kUndoErrorCaption, MB_OK | MB_ICONHAND);
      }
      pending.pop_back();
      playback.FirstRecordDone();
      if (hooks.RecordDone) {
        hooks.RecordDone(pending.size(), playback.recordFailed);
      }
    }
  } catch (...) {
    for (const TUndoRecord& record : pending) {
      log.AddRawRecord(static_cast<TUndoKind>(record.Kind), record.Data.data(), record.Data.size(),
                       record.Param);
    }
    playback.NotifyChangedDirs();
    throw;
  }
  playback.NotifyChangedDirs();
  return playback.result;
}

}  // namespace qz
