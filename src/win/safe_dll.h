// Library loading that never takes a DLL from the folder the program was
// started from: a DLL planted beside a downloaded setup program would
// otherwise run with the rights of whoever starts setup.  The system
// directory's part is in win/system_dll.h (freestanding, for the loader too).
#pragma once

#include <windows.h>

#include <string>

#include "win/system_dll.h"

namespace qz {

// Loads the library at the full path `path` with the libraries it imports
// looked for in its own folder first, then in the system directory (never
// in the program's folder): a self-registering library installed together
// with the ones it needs.  Null when that fails (GetLastError tells why).
HMODULE LoadLibraryWithItsFolder(const std::string& path);

}  // namespace qz
