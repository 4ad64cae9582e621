// Exit codes of the setup program, the uninstaller and the loader: the
// values that deployment tools already know.  Header-only and freestanding
// (the loader, which runs with no C runtime, ends with them too).
#pragma once

namespace qz {

enum TExitCode : int {
  ecSuccess = 0,            // done
  ecStartupFailed = 1,      // the program could not start its work; nothing was changed
  ecCancelled = 1602,       // the user cancelled; everything was rolled back
  ecFailed = 1603,          // failed; an installation was rolled back
  ecBusy = 1618,            // another run works on the same product; nothing was changed
  ecSetupDamaged = 1620,    // the setup files are damaged or incomplete; nothing was changed
  ecRestartStarted = 1641,  // done, and the program started the restart that completes it
  ecRestartNeeded = 3010,   // done, but a restart completes it
};

}  // namespace qz
