/*
 * Looks SHChangeNotify up by name on each call, so this code needs no import of it from
 * shell32.dll.
 */
#include "win/shell_change.h"

#include <shlobj.h>
#include <windows.h>

#include "win/proc_address.h"

namespace qz {

void NotifyShellChange(long event, unsigned flags, const char* path1, const char* path2) {
  using ChangeNotifyFn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
  if (const auto notify = ProcAddress<ChangeNotifyFn>("shell32.dll", "SHChangeNotify")) {
    notify(event, flags | SHCNF_PATHA, path1, path2);
  }
}

}  // namespace qz
