// Library loading that never takes a DLL from the folder the program was
// started from: a DLL planted beside a downloaded setup program would
// otherwise run with the rights of whoever starts setup.
#pragma once

#include <windows.h>

#include <string>

namespace qz {

// Restricts the search of LoadLibrary for the rest of the process: to
// `searchFlags` (LOAD_LIBRARY_SEARCH_... values) where the system offers
// SetDefaultDllDirectories (Windows 8, Windows 7 with its update), and in
// any case without the current directory where SetDllDirectoryA exists
// (Windows XP SP1 and later).  Older systems have neither; both are looked
// up at run time so the program still starts there.
void RestrictDllSearch(DWORD searchFlags);

// Loads a system library by its full path in the system directory; null
// when that fails.  The caller frees it (or keeps it for the process).
HMODULE LoadSystemLibrary(const std::string& name);

// Loads the library at the full path `path` with the libraries it imports
// looked for in its own folder first, then where the process searches: a
// self-registering library installed together with the ones it needs.
// Null when that fails (GetLastError tells why).
HMODULE LoadLibraryWithItsFolder(const std::string& path);

}  // namespace qz
