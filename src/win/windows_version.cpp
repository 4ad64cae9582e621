#include "win/windows_version.h"

#include <windows.h>

#include "win/handles.h"

namespace qz {

unsigned WindowsMajorVersion() {
  return LOBYTE(LOWORD(GetVersion()));
}

bool RunningOnNT() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool HasWin4Shell() {
  // 2: not yet known, 0: false, 1: true.  The version cannot change while
  // the program runs.
  static unsigned char cached = 2;
  if (cached == 2) {
    cached = WindowsMajorVersion() >= 4 ? 1 : 0;
  }
  return cached == 1;
}

bool HasAdminRights() {
  if (!RunningOnNT()) {
    return true;
  }
  ServiceHandle manager(
      OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE));
  return manager.Valid();
}

}  // namespace qz
