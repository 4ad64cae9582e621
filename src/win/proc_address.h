// Functions that not every Windows the programs start on has.  The shipped
// programs import statically only what Windows 95 and NT 3.51 both export
// (docs/imports.md); everything else is looked up here at run time, and the
// caller takes its fallback when the answer is nullptr.
#pragma once

#include <windows.h>

namespace qz {

// Answers the address of `name` in the module `module`, or nullptr.
using TProcLookup = FARPROC (*)(const char* module, const char* name);

// The address of `name` in `module` through the current lookup; nullptr
// when the module or the function is missing.  A module that is not loaded
// yet is loaded and stays loaded for the process.
FARPROC LookUpProc(const char* module, const char* name);

// Replaces the lookup, so a test can make functions missing that the
// running system has (the fallbacks of older Windows then run); nullptr
// restores the system's.  Answers the lookup in place before.
TProcLookup SetProcLookup(TProcLookup lookup);

// The function `name` of `module` as the function pointer type `Fn`
// (GetProcAddress gives a generic pointer; the caller names the real type).
template <typename Fn>
Fn ProcAddress(const char* module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(LookUpProc(module, name)));
}

}  // namespace qz
