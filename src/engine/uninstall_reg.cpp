#include "engine/uninstall_reg.h"

#include <windows.h>

#include <string>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/text.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/registry_root.h"
#include "win/security_descriptor.h"
#include "win/system_calls.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The security of the uninstall files (CreateUninstallLogFile): a
// descriptor for an administrator's installation on NT, none elsewhere.
class TUninstallFileSecurity {
 public:
  explicit TUninstallFileSecurity(bool adminInstall) : active_(adminInstall && RunningOnNT()) {
    if (active_ && !security_.Build(TRestrictedSecurity::Kind::kAdministratorsFile)) {
      ThrowInOutError(GetLastError());
    }
  }
  // Null: the file takes the folder's security.
  PSECURITY_DESCRIPTOR Descriptor() { return active_ ? security_.Descriptor() : nullptr; }
  // After a creation that failed with `error`: true when the descriptor now
  // asks for less and another try may succeed.
  bool Relax(DWORD error) {
    if (!active_ || ownerDropped_ || error != ERROR_INVALID_OWNER) {
      return false;
    }
    security_.DropOwner();
    ownerDropped_ = true;
    return true;
  }

 private:
  bool active_;
  bool ownerDropped_ = false;
  TRestrictedSecurity security_;
};

bool AnyFileMatches(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  FindHandle search(FindFirstFileA(pattern.c_str(), &data));
  return search.Valid();
}

void SetStringValue(HKEY key, const char* name, const std::string& value,
                    const std::string& fullKey) {
  if (SysRegSetValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)) !=
      ERROR_SUCCESS) {
    throw Exception(FormatText("写入注册表键 %s 出错", {fullKey}));
  }
}

}  // namespace

TUninstallFiles ReserveUninstallFiles(const std::string& appDir, TUndoChanges& undo) {
  const std::string dir = EnsureTrailingBackslash(appDir);
  undo.CheckRoom();  // the record must fit before the file is made
  for (int n = 0; n <= 999; ++n) {
    std::string number = std::to_string(n);
    number.insert(0, 3 - number.size(), '0');
    if (AnyFileMatches(dir + "UNINST?." + number)) {
      continue;
    }
    TUninstallFiles files{dir + "UNINST0." + number, dir + "UNINST1." + number};
    TUninstallFileSecurity security(undo.AdminInstall());
    const auto create = [&] {
      SECURITY_ATTRIBUTES attributes{sizeof attributes, security.Descriptor(), FALSE};
      return FileHandle(SysCreateFileForWriting(
          files.DataFile, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
          security.Descriptor() != nullptr ? &attributes : nullptr));
    };
    FileHandle file = create();
    if (!file && security.Relax(GetLastError())) {
      file = create();
    }
    if (!file) {
      ThrowInOutError(GetLastError());
    }
    file.Close();
    undo.AddRecord(ukRemoveFile, {files.DataFile, ""}, 0);
    return files;
  }
  throw Exception("不能在目的目录建立文件, 因为它包含太多的文件");
}

void CreateUninstallLogFile(std::optional<WinFile>& file, const std::string& path,
                            bool adminInstall) {
  TUninstallFileSecurity security(adminInstall);
  if (security.Descriptor() == nullptr) {
    file.emplace(path, WinFile::Mode::kCreate);
    return;
  }
  bool deleted = false;
  for (;;) {
    try {
      file.emplace(path, WinFile::Mode::kCreateNew, security.Descriptor());
      return;
    } catch (const EInOutError& e) {
      const DWORD error = static_cast<DWORD>(e.Code());
      if (error == ERROR_FILE_EXISTS && !deleted) {
        // What keeps the name taken (a directory, a file held open) is the
        // reason the log cannot be saved.
        if (!SysDeleteFile(path)) {
          ThrowInOutError(GetLastError());
        }
        deleted = true;
      } else if (!security.Relax(error)) {
        throw;
      }
    }
  }
}

std::string UninstallString(const std::string& winDir, const TUninstallFiles& files) {
  return FormatText("\"%s\" /U \"%s\" \"%s\"", {EnsureTrailingBackslash(winDir) + "DEDARU32.EXE",
                                                files.DataFile, files.LogFile});
}

bool RegisterUninstaller(const std::string& productNameWithVersion, bool replaceEntries,
                         const std::string& winDir, const TUninstallFiles& files,
                         TUndoChanges& undo) {
  if (WindowsMajorVersion() < 4) {
    return false;
  }
  undo.CheckRoom();  // the record must fit before the entry is written
  std::string fullKey;
  {
    RegKey list;
    if (SysRegCreateKey(HKEY_LOCAL_MACHINE, kUninstallKey,
                        KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE,
                        list.Receive()) != ERROR_SUCCESS) {
      return false;
    }
    std::string entryName;
    for (int k = 1;; ++k) {
      entryName = FormatText("%s_qz%d", {productNameWithVersion, k});
      RegKey existing;
      if (RegOpenKeyExA(list.Get(), entryName.c_str(), 0, KEY_QUERY_VALUE, existing.Receive()) !=
          ERROR_SUCCESS) {
        break;
      }
      existing.Close();
      if (replaceEntries) {
        DeleteRegKeyTree(list.Get(), entryName);  // a failure is passed over
      }
    }
    if (replaceEntries) {
      entryName = FormatText("%s_qz%d", {productNameWithVersion, 1});
    }
    fullKey = std::string(kUninstallKey) + "\\" + entryName;
    RegKey entry;
    if (SysRegCreateKey(list.Get(), entryName, KEY_SET_VALUE, entry.Receive()) != ERROR_SUCCESS) {
      throw Exception(FormatText("建立注册表键 %s 出错", {fullKey}));
    }
    // Recorded before its values: an entry whose values cannot all be
    // written must not outlive the rollback.
    undo.AddRecord(ukRemoveRegKeyTree, {fullKey}, RootKeyValue(HKEY_LOCAL_MACHINE));
    SetStringValue(entry.Get(), "DisplayName", productNameWithVersion, fullKey);
    SetStringValue(entry.Get(), "UninstallString", UninstallString(winDir, files), fullKey);
  }
  return true;
}

}  // namespace qz
