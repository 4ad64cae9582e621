// The installation's part of the setup flow: entering stage 2 (the window
// and the run) and leaving it (the window freed, the run items started),
// and the background window's close rule while it installs.
#pragma once

#include <memory>

#include "setup/install_form.h"

namespace qz {

class TMainForm;

// Entering stage 2: restores the application, paints the background at
// once, shows a new installation window and runs the installation.  The
// window is put in `installForm` before the run starts and stays with the
// caller until stage 2 is left.
void EnterInstallStage(TMainForm& mainForm, std::unique_ptr<TInstallForm>& installForm);

// Leaving stage 2: frees the installation window, then starts the run items
// with RunningPrograms set (cleared also when an exception passes) and
// brings the application to the front.
void LeaveInstallStage(TMainForm& mainForm, std::unique_ptr<TInstallForm>& installForm);

// The background window's close query during stage 2: refused, and the
// installation window is asked to close instead (its own close query
// decides whether to cancel).  True when this rule applied.
bool ForwardCloseToInstallForm(TMainForm& mainForm, TInstallForm* installForm);

}  // namespace qz
