// The load configuration of the shipped (i686) programs, linked into each
// of them only (cmake/QzShipping.cmake); data, no code, so the freestanding
// loader carries it too.
//
// Its one purpose is DependentLoadFlags: the search for the DLLs a program
// imports statically.  Windows looks for an import that is no KnownDLL in
// the program's own folder first, before any of the program's code runs;
// setup and the uninstaller import the C runtime CRTDLL.DLL, which is none.
// With LOAD_LIBRARY_SEARCH_SYSTEM32 here, Windows 10 1607 and later take
// every import from the system directory only.  Older systems ignore the
// field (docs/single-file.md, DLLs, says what remains there).
//
// The linker fills the program's data directory entry from the symbol
// _load_config_used; for a 32-bit program of subsystem version 4.0 it
// enters 64 as its size, the size Windows XP insists on.  The structure's
// own Size field is what later systems read to know which fields are there:
// 64 as well, which takes in DependentLoadFlags (bytes 54..55) and leaves out
// the table of safe exception handlers (from byte 64 on), so exception
// handling is as it is without a load configuration.  Every other field is
// zero, which means "the system's default" to every Windows.
#include <windows.h>

#include <cstddef>

#include "win/system_dll.h"

namespace qz {

// IMAGE_LOAD_CONFIG_DIRECTORY32 up to SecurityCookie, with the field the
// headers of the toolchain still call Reserved1 under its present name.
struct TLoadConfig32 {
  DWORD Size;
  DWORD TimeDateStamp;
  WORD MajorVersion;
  WORD MinorVersion;
  DWORD GlobalFlagsClear;
  DWORD GlobalFlagsSet;
  DWORD CriticalSectionDefaultTimeout;
  DWORD DeCommitFreeBlockThreshold;
  DWORD DeCommitTotalFreeThreshold;
  DWORD LockPrefixTable;
  DWORD MaximumAllocationSize;
  DWORD VirtualMemoryThreshold;
  DWORD ProcessHeapFlags;
  DWORD ProcessAffinityMask;
  WORD CSDVersion;
  WORD DependentLoadFlags;
  DWORD EditList;
  DWORD SecurityCookie;
};

static_assert(sizeof(void*) == 4, "the load configuration is laid out for 32-bit programs");
static_assert(sizeof(TLoadConfig32) == 64, "the size Windows XP requires");
static_assert(offsetof(TLoadConfig32, DependentLoadFlags) == 54, "its place in the structure");

}  // namespace qz

// Found by the linker under this name (kept from section garbage collection
// by the link option that names it, cmake/QzShipping.cmake).
extern "C" const qz::TLoadConfig32 _load_config_used;
extern "C" const qz::TLoadConfig32 _load_config_used = {sizeof(qz::TLoadConfig32),
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        static_cast<WORD>(qz::kSearchSystem32),
                                                        0,
                                                        0};
