/*
 * Restarts Windows in two stages. RequestRestart first gets the shutdown right on NT and then asks
 * the system to reboot. RebootWindows turns failure at either stage into a message to the user, so
 * its callers need only the result.
 */
#include "win/restart.h"

#include <windows.h>

#include "win/handles.h"
#include "win/proc_address.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The security functions belong to Windows NT; they are looked up, so the
// program needs nothing of them from the ADVAPI32 of Windows 95.
using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
using AdjustTokenPrivilegesFn = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                              PTOKEN_PRIVILEGES, PDWORD);

// False covers a missing security function, a token that cannot be opened, a privilege not granted
// and a refused restart alike.
bool RequestRestart() {
  if (RunningOnNT()) {
    const auto openToken = ProcAddress<OpenProcessTokenFn>("advapi32.dll", "OpenProcessToken");
    const auto lookupPrivilege =
        ProcAddress<LookupPrivilegeValueFn>("advapi32.dll", "LookupPrivilegeValueA");
    const auto adjustPrivileges =
        ProcAddress<AdjustTokenPrivilegesFn>("advapi32.dll", "AdjustTokenPrivileges");
    KernelHandle token;
    if (openToken == nullptr || lookupPrivilege == nullptr || adjustPrivileges == nullptr ||
        !openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) {
      return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    lookupPrivilege(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    // AdjustTokenPrivileges can return TRUE without enabling anything, reporting
    // ERROR_NOT_ALL_ASSIGNED through the last error only. Clearing it first keeps an older error
    // from being taken for a failure.
    SetLastError(ERROR_SUCCESS);
    adjustPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
      return false;
    }
  }
  // A nonzero result means the shutdown has begun, not finished, so the program goes on running
  // for a while.
  return ExitWindowsEx(EWX_REBOOT, 0) != FALSE;
}

}  // namespace

bool RebootWindows(const std::function<void(const char* text)>& warn) {
  if (RequestRestart()) {
    return true;
  }
  if (warn) {
    warn(kRestartWarningText);
  } else {
    MessageBoxA(nullptr, kRestartWarningText, nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
  return false;
}

}  // namespace qz
