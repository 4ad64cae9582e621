#include "win/windows_version.h"

#include <windows.h>

#include "win/proc_address.h"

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
  // The service manager belongs to Windows NT: looked up, so the program
  // needs nothing of it from the ADVAPI32 of Windows 95.
  using OpenManagerFn = SC_HANDLE(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  using CloseServiceFn = BOOL(WINAPI*)(SC_HANDLE);
  const auto openManager = ProcAddress<OpenManagerFn>("advapi32.dll", "OpenSCManagerA");
  const auto closeService = ProcAddress<CloseServiceFn>("advapi32.dll", "CloseServiceHandle");
  if (openManager == nullptr || closeService == nullptr) {
    return false;
  }
  const SC_HANDLE manager =
      openManager(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (manager == nullptr) {
    return false;
  }
  closeService(manager);
  return true;
}

}  // namespace qz
