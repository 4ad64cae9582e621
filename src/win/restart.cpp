#include "win/restart.h"

#include <windows.h>

#include "win/handles.h"
#include "win/windows_version.h"

namespace qz {
namespace {

void RestartWarning() {
  MessageBoxA(nullptr, "Setup was unable to restart the computer. Please do this manually.",
              nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void RebootWindows() {
  if (RunningOnNT()) {
    KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          token.Receive())) {
      RestartWarning();
      return;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
      RestartWarning();
      return;
    }
  }
  if (!ExitWindowsEx(EWX_REBOOT, 0)) {
    RestartWarning();
  }
}

}  // namespace qz
