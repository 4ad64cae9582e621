// Calling into a library we did not write, so that a fault in its code (an
// access violation, an exception it raises and does not handle) comes back
// to us as a failed call instead of ending the process.
#pragma once

#include <windows.h>

namespace qz {

// A library entry point without arguments that answers an HRESULT, such as
// DllRegisterServer and DllUnregisterServer.
using TLibraryEntry = HRESULT(STDAPICALLTYPE*)();

struct TGuardedResult {
  bool Completed = false;  // false: the call ended in a structured exception
  HRESULT Code = S_OK;     // the entry's result when Completed
  DWORD Exception = 0;     // the exception code when not Completed
};

// Calls `entry` under a structured-exception frame of our own.  A structured
// exception raised below it, a fault or RaiseException, ends the call: the
// frames of the library are unwound and the result says which exception it
// was.  Only the library's code is guarded; nothing of ours runs inside.
TGuardedResult CallGuarded(TLibraryEntry entry);

}  // namespace qz
