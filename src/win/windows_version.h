// The running Windows: its family, its shell generation, the user's rights.
#pragma once

namespace qz {

// True on the Windows NT family (GetVersionExA platform
// VER_PLATFORM_WIN32_NT).
bool RunningOnNT();

// True on Windows 4 and later (low byte of GetVersion at least 4): these
// have Start-menu folders and shell links instead of Program Manager.  The
// answer is computed on the first call and kept for the rest of the run.
bool HasWin4Shell();

// True on the Windows 95 family; on NT, true when the service control
// manager of the local machine opens with read, write and execute access
// (only administrators get that).
bool HasAdminRights();

// Major version: the low byte of GetVersion, read on every call.
unsigned WindowsMajorVersion();

}  // namespace qz
