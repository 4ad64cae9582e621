#include "win/safe_dll.h"

namespace qz {

void RestrictDllSearch(DWORD searchFlags) {
  // kernel32 is mapped into every process; no load is needed to ask it.
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) {
    return;
  }
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr) {
    setDefault(searchFlags);
  }
  const auto setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (setDllDirectory != nullptr) {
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
