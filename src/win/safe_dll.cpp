#include "win/safe_dll.h"

#include "win/proc_address.h"

namespace qz {

void RestrictDllSearch(DWORD searchFlags) {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (const auto setDefault =
          ProcAddress<SetDefaultDllDirectoriesFn>("kernel32.dll", "SetDefaultDllDirectories")) {
    setDefault(searchFlags);
  }
  if (const auto setDllDirectory =
          ProcAddress<SetDllDirectoryFn>("kernel32.dll", "SetDllDirectoryA")) {
    setDllDirectory("");  // "": the current directory is no longer searched
  }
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
