#include "win/safe_dll.h"

#include "win/proc_address.h"

namespace qz {
namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Null where the system cannot restrict the library search.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesProc() {
  return ProcAddress<SetDefaultDllDirectoriesFn>("kernel32.dll", "SetDefaultDllDirectories");
}

}  // namespace

void RestrictDllSearch(DWORD searchFlags) {
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (const auto setDefault = SetDefaultDllDirectoriesProc()) {
    setDefault(searchFlags);
  }
  if (const auto setDllDirectory =
          ProcAddress<SetDllDirectoryFn>("kernel32.dll", "SetDllDirectoryA")) {
    setDllDirectory("");  // "": the current directory is no longer searched
  }
}

HMODULE LoadLibraryWithItsFolder(const std::string& path) {
  // Where the search can be restricted, the folder is added to the
  // restricted search; elsewhere the older flag puts it in place of the
  // program's folder.  A relative path falls back to the plain search.
  constexpr DWORD kSearchDllLoadDir = 0x00000100;       // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
  constexpr DWORD kSearchDefaultDirs = 0x00001000;      // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
  constexpr DWORD kWithAlteredSearchPath = 0x00000008;  // LOAD_WITH_ALTERED_SEARCH_PATH
  const bool restrictable = SetDefaultDllDirectoriesProc() != nullptr;
  if (HMODULE module = LoadLibraryExA(
          path.c_str(), nullptr,
          restrictable ? kSearchDllLoadDir | kSearchDefaultDirs : kWithAlteredSearchPath)) {
    return module;
  }
  if (GetLastError() != ERROR_INVALID_PARAMETER) {
    return nullptr;
  }
  return LoadLibraryA(path.c_str());
}

HMODULE LoadSystemLibrary(const std::string& name) {
  char dir[MAX_PATH];
  const UINT n = GetSystemDirectoryA(dir, sizeof dir);
  if (n == 0 || n >= sizeof dir) {
    return nullptr;
  }
  std::string path(dir, n);
  if (path.back() != '\\') {
    path += '\\';
  }
  return LoadLibraryA((path + name).c_str());
}

}  // namespace qz
