#include "win/proc_address.h"

namespace qz {
namespace {

FARPROC SystemLookUp(const char* module, const char* name) {
  HMODULE handle = GetModuleHandleA(module);
  if (handle == nullptr) {
    handle = LoadLibraryA(module);  // stays loaded for the process
  }
  return handle != nullptr ? GetProcAddress(handle, name) : nullptr;
}

// Not cached per function: a test may swap the lookup at any time, and
// GetProcAddress costs little next to the calls made through it.
TProcLookup currentLookup = SystemLookUp;

}  // namespace

FARPROC LookUpProc(const char* module, const char* name) {
  return currentLookup(module, name);
}

TProcLookup SetProcLookup(TProcLookup lookup) {
  const TProcLookup before = currentLookup;
  currentLookup = lookup != nullptr ? lookup : SystemLookUp;
  return before;
}

}  // namespace qz
