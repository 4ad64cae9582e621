// The run-time library's words for the Win32 error codes of file access.
// Header-only and freestanding: the loader, which runs with no C runtime,
// words its errors as the other programs do (win/win_file.h).
#pragma once

#include <windows.h>

namespace qz {

// The text for `code`, or null for a code that is worded "I/O error <code>".
inline const char* NamedInOutErrorText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "File not found";
    case ERROR_PATH_NOT_FOUND:
      return "Path not found";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_ACCESS_DENIED:
      return "File access denied";
    case ERROR_INVALID_NAME:
      return "Invalid filename";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return "Disk full";
    default:
      return nullptr;
  }
}

// The prefix of the other codes' text.
inline constexpr char kInOutErrorPrefix[] = "I/O error ";

}  // namespace qz
