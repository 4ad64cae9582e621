/*
 * Asks the system for its directories: two by direct Win32 calls, the temporary one through the
 * environment, shell folders through SHELL32 and the Program Files pair through the registry. A
 * lookup that fails gives an empty string instead of an error, so callers test for that.
 * TempDirPath ends on WindowsDirPath when neither variable names an existing directory.
 */
#include "win/system_dirs.h"

#include <shlobj.h>
#include <windows.h>

#include "core/text.h"
#include "win/environment.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/registry.h"
#include "win/windows_version.h"

namespace qz {

std::string WindowsDirPath() {
  // Zeroed, so a call that fails without writing leaves an empty string.
  char buf[MAX_PATH] = {};
  GetWindowsDirectoryA(buf, sizeof buf);
  return std::string(buf);
}

std::string SystemDirPath() {
  char buf[MAX_PATH] = {};
  GetSystemDirectoryA(buf, sizeof buf);
  return std::string(buf);
}

std::string TempDirPath() {
  std::string dir = ReadEnvironmentVar("TMP");
  if (dir.empty() || !DirectoryPresent(dir)) {
    dir = ReadEnvironmentVar("TEMP");
  }
  if (dir.empty() || !DirectoryPresent(dir)) {
    dir = WindowsDirPath();
  }
  char full[MAX_PATH] = {};
  char* filePart = nullptr;
  const DWORD n = GetFullPathNameA(dir.c_str(), sizeof full, full, &filePart);
  // On success n is the length without the terminator. When the buffer is too small it is the size
  // needed, larger than the buffer, and `dir` stays as it was read.
  if (n > 0 && n < sizeof full) {
    dir.assign(full, n);
  }
  return EnsureTrailingBackslash(dir);
}

std::string SpecialFolderPath(int csidl) {
  // The shell calls must not be made below Windows 4: on NT 3.51 the shell
  // has no such folders, and its SHELL32 lacks the functions (so they are
  // looked up, and a shell without them has no folders either).
  if (WindowsMajorVersion() < 4) {
    return std::string();
  }
  using GetMallocFn = HRESULT(WINAPI*)(IMalloc**);
  using FolderLocationFn = HRESULT(WINAPI*)(HWND, int, LPITEMIDLIST*);
  using PathFromIdListFn = BOOL(WINAPI*)(LPCITEMIDLIST, LPSTR);
  const auto getMalloc = ProcAddress<GetMallocFn>("shell32.dll", "SHGetMalloc");
  const auto folderLocation =
      ProcAddress<FolderLocationFn>("shell32.dll", "SHGetSpecialFolderLocation");
  const auto pathFromIdList = ProcAddress<PathFromIdListFn>("shell32.dll", "SHGetPathFromIDListA");
  if (getMalloc == nullptr || folderLocation == nullptr || pathFromIdList == nullptr) {
    return std::string();
  }
  IMalloc* allocator = nullptr;
  if (FAILED(getMalloc(&allocator))) {
    allocator = nullptr;
  }
  std::string result;
  LPITEMIDLIST idList = nullptr;
  if (SUCCEEDED(folderLocation(nullptr, csidl, &idList))) {
    char buf[MAX_PATH] = {};
    if (pathFromIdList(idList, buf)) {
      result = std::string(buf);
    }
    // The shell allocated the id list and leaves it to the caller, so the shell's own allocator
    // frees it, before that allocator is released.
    if (allocator != nullptr) {
      allocator->Free(idList);
    }
  }
  if (allocator != nullptr) {
    allocator->Release();
  }
  return result;
}

std::string CurrentVersionDir(const std::string& valueName) {
  if (WindowsMajorVersion() < 4) {
    return std::string();
  }
  RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string value;
  // A missing value looks the same to the caller as a missing key: both give an empty string.
  if (!ReadRegString(key.Get(), valueName, value)) {
    return std::string();
  }
  return value;
}

std::string ProgramFilesDirPath() {
  return CurrentVersionDir("ProgramFilesDir");
}

std::string CommonFilesDirPath() {
  return CurrentVersionDir("CommonFilesDir");
}

}  // namespace qz
