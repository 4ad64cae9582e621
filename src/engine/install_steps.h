// The steps of an installation run, in the order the run calls them.  Each
// reaches the installation window only through TInstallContext.
#pragma once

#include <string>

#include "engine/install_context.h"

namespace qz {

// Flags of MakeDirPath; bits 0 and 1 coincide with a directory item's flags.
enum TDirCreateFlag : unsigned {
  dcNoUndo = 1u << 0,        // write no undo record
  dcRemoveAtExit = 1u << 1,  // remove at the exit cleanup instead of an undo record
  dcNotifyShell = 1u << 2,   // tell the shell; the undo record carries the notify flag
};

// Creates `dir` and every missing parent, parents first, recording each
// created directory according to `flags`.  Throws when one cannot be made.
void MakeDirPath(TInstallContext& context, const std::string& dir, unsigned flags);

// The directory step: the application directory, then the directory items.
void CreateDirectories(TInstallContext& context);

// The file step: every file item in file order, reading the disk files or
// the single-file data.  Raises the silent abort when the user aborts.
void InstallFiles(TInstallContext& context);

// The icon step: the program group and its icons; `registered` tells
// whether the uninstaller was registered (the uninstall icon's rule).
void CreateProgramIcons(TInstallContext& context, bool registered);

}  // namespace qz
