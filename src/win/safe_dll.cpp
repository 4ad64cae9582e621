#include "win/safe_dll.h"

#include "win/proc_address.h"

namespace qz {

HMODULE LoadLibraryWithItsFolder(const std::string& path) {
  // Where the search can be restricted, the library's folder and the system
  // directory are searched for its imports, in that order; elsewhere the
  // older flag puts its folder in place of the program's (the current
  // directory and the PATH follow there, as the system has no way to leave
  // them out).  A relative path falls back to the plain search.
  constexpr DWORD kWithAlteredSearchPath = 0x00000008;  // LOAD_WITH_ALTERED_SEARCH_PATH
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const bool restrictable = ProcAddress<SetDefaultDllDirectoriesFn>(
                                "kernel32.dll", "SetDefaultDllDirectories") != nullptr;
  if (HMODULE module = LoadLibraryExA(
          path.c_str(), nullptr,
          restrictable ? kSearchDllLoadDir | kSearchSystem32 : kWithAlteredSearchPath)) {
    return module;
  }
  if (GetLastError() != ERROR_INVALID_PARAMETER) {
    return nullptr;
  }
  return LoadLibraryA(path.c_str());
}

}  // namespace qz
