// The setup flow: the stages one run of setup goes through once start-up
// has succeeded, one stage per WM_NEXTSTAGE on the background window.
//
//   0 -> 1  first activation of the background window: the wizard is shown
//   1 -> 2  the wizard's install button: the chosen directory and group are
//           taken, the installation window is shown and the installation
//           runs
//   2 -> 3  the installation succeeded: the installation window is freed,
//           the run items start, the wizard shows its closing steps
//   3 -> 4  the finish button: the restart or README choice is taken, the
//           background window closes and the application ends
//
// An installation that fails, or that the user cancels, is rolled back
// within stage 2 and ends the application there, through the exit cleanup
// like any other end.
#pragma once

namespace qz {

class TMainForm;
class TWizardForm;

// The WM_NEXTSTAGE handler: leaves the current stage, moves on one, enters
// the new one.  An exception leaves the stage where it was.
void AdvanceSetupFlow(TMainForm& mainForm);

// The background window's close query: refused while run items start,
// during stages 0 to 2 only when the user confirms leaving setup.
bool SetupFlowCloseQuery(TMainForm& mainForm);

// The wizard, created by the first stage and kept until the flow ends; null
// before.
TWizardForm* WizardForm();

// Frees the wizard (the background window does it before it goes).
void EndSetupFlow();

}  // namespace qz
