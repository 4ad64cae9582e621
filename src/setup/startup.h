// Start-up and exit of the setup program.
#pragma once

#include <string>

#include "engine/unique_path.h"

namespace qz {

struct TSetupState;

// Reads the command line, loads the setup information, checks the Windows
// version, computes the directory values and creates the private temporary
// directory.  Raises on failure (the silent abort after its own box).
void PrepareSetup();

// The error box of the main sequence: no owner, the system's caption, the
// stop icon; a full stop is added after a high last byte.
void ShowExceptionBox(const std::string& text);

// The directory values behind {win}, {sys}, {sd}, {pf}, {cf} and the shell
// folders (these only from Windows 4 on), with the rights in
// s.IsAdministrator deciding between common and user folders.
void ComputeDirectoryValues(TSetupState& s);

// Shows `text` as a fatal box, then raises the silent abort.
[[noreturn]] void AbortWithError(const std::string& text);

// The common shell folder for an administrator when the system has one,
// else the user's.
std::string CommonOrUserFolder(int commonCsidl, int userCsidl);

// Deletes what the installation queued for removal at exit and the
// temporary directory, then restarts Windows when the user chose it.
// Returns whether it started the restart.
bool CleanUpAtExit();

}  // namespace qz
