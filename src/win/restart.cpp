#include "win/restart.h"

#include <windows.h>

#include "win/handles.h"
#include "win/windows_version.h"

namespace qz {
namespace {

bool RequestRestart() {
  if (RunningOnNT()) {
    KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          token.Receive())) {
      return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
      return false;
    }
  }
  return ExitWindowsEx(EWX_REBOOT, 0) != FALSE;
}

}  // namespace

void RebootWindows(const std::function<void(const char* text)>& warn) {
  if (RequestRestart()) {
    return;
  }
  if (warn) {
    warn(kRestartWarningText);
  } else {
    MessageBoxA(nullptr, kRestartWarningText, nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
}

}  // namespace qz
