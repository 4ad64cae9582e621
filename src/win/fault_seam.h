// Test builds only: making the k-th system operation of one kind fail with a
// chosen error, so the tests can fail every step of an installation and of
// its rollback in turn.  The thin layer's calls that change the system
// (system_calls.h, WinFile, the DDE client, the INI and registry helpers)
// pass their kind here first.  Only the library qzwin_faults (linked by the
// test programs that ask for it) is built with QZ_FAULT_SEAM; the shipped
// programs carry none of it (the ship.no_fault_seam checks).
#pragma once

#include <windows.h>

#include <string>

namespace qz {

enum class TSystemOp {
  kFileCreate,     // a file created or opened for writing
  kFileWrite,      // bytes written to a file
  kMove,           // a file moved or renamed
  kDelete,         // a file deleted
  kSetTime,        // a file's times set
  kSetAttributes,  // a file's attributes set
  kDirCreate,      // a directory created
  kDirRemove,      // a directory removed
  kRegCreate,      // a registry key created
  kRegSet,         // a registry value written
  kRegDelete,      // a registry key or value deleted
  kIniWrite,       // an INI entry written or deleted
  kLinkSave,       // a shell link saved
  kDdeCommand,     // a DDE command sent
  kCount,
};

namespace fault_seam {

// The operation's name in reports ("fault-seam:file-create", ...).
const char* OpName(TSystemOp op);

// Zeroes every count and disarms.
void Reset();

// From now on the `nth` call (counted from 1 since the last Reset) of `op`
// fails with `error`; the calls are counted all the same.
void Arm(TSystemOp op, unsigned nth, DWORD error);

// From now on the first call of `op` about `subject` (the whole path, key
// or command, compared exactly) fails with `error`, however many calls of
// the kind come first.
void ArmFor(TSystemOp op, const std::string& subject, DWORD error);

// The calls of `op` since the last Reset.
unsigned Calls(TSystemOp op);

// True when the armed failure has happened.
bool Fired();

// What the failed call was about (a path, key, value name or command).
const std::string& FiredSubject();

// For the layer: counts a call of `op` about `subject`; the error to fail
// it with, or 0.
DWORD Take(TSystemOp op, const std::string& subject);

}  // namespace fault_seam
}  // namespace qz
