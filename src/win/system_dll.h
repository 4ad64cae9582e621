// Libraries from the system directory only.  Header-only and freestanding
// (no C runtime, no exceptions, no allocation): the loader of single setup
// files uses it as setup and the uninstaller do.
//
// A DLL planted in the folder a program was started from (a download
// folder) would otherwise run with the rights of whoever starts it.
#pragma once

#include <windows.h>

namespace qz {

// LOAD_LIBRARY_SEARCH_SYSTEM32 and LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR, which
// the headers declare only for newer systems.
inline constexpr DWORD kSearchSystem32 = 0x00000800;
inline constexpr DWORD kSearchDllLoadDir = 0x00000100;

// The address of `name` in kernel32, which every process has loaded; null
// where this system's kernel32 lacks it.
template <typename Fn>
Fn Kernel32Proc(const char* name) {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel == nullptr
             ? nullptr
             : reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

// Keeps the search of LoadLibrary, for the rest of the process and for the
// libraries the system loads on the program's behalf, to the system
// directory: SetDefaultDllDirectories where the system offers it (Windows 8,
// Windows 7 and Vista with their update), and in any case without the
// current directory where SetDllDirectoryA exists (Windows XP SP1 and
// later).  Older systems have neither; both are looked up at run time so the
// program still starts there.  What a program imports statically is found
// before this runs (docs/single-file.md, DLLs).
inline void RestrictDllSearchToSystem() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (const auto setDefault =
          Kernel32Proc<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
    setDefault(kSearchSystem32);
  }
  if (const auto setDllDirectory = Kernel32Proc<SetDllDirectoryFn>("SetDllDirectoryA")) {
    setDllDirectory("");  // "": the current directory is no longer searched
  }
}

// Loads the system library `name` (such as "advapi32.dll") by its full path
// in the system directory; null when that fails.  The caller frees it (or
// keeps it for the process).
inline HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return nullptr;
  }
  if (path[n - 1] != '\\') {
    path[n++] = '\\';
  }
  for (; *name != '\0'; ++name) {
    if (n == MAX_PATH) {
      return nullptr;
    }
    path[n++] = *name;
  }
  path[n] = '\0';
  return LoadLibraryA(path);
}

}  // namespace qz
