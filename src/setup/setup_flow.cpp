/*
 * Drives one run of setup from stage to stage. AdvanceSetupFlow finishes the current stage, raises
 * FlowStage and starts the next one. The wizard made on entering stage 1 is kept and shown again
 * in stage 3, and its answers are copied into the shared setup state as a stage is left.
 * EndSetupFlow therefore has to wait until no stage needs the wizard any more.
 */
#include "setup/setup_flow.h"

#include <windows.h>

#include <memory>

#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "setup/install_stage.h"
#include "setup/main_form.h"
#include "setup/run_programs.h"
#include "setup/wizard_checks.h"
#include "setup/wizard_form.h"

namespace qz {
namespace {

std::unique_ptr<TWizardForm> g_wizard;
std::unique_ptr<TInstallForm> g_install;

// The expanded destination of the first file item marked as the README, or
// empty.
std::string ReadmeDestination() {
  for (const TFileItem& item : Setup().Info.FileItems) {
    if ((item.FileFlags & ffReadme) != 0) {
      return ExpandConstants(item.DestPath.Str());
    }
  }
  return std::string();
}

// The finished step asks whether to restart now: only when a restart is
// needed and /NORESTART did not rule it out.
bool AsksForRestart(const TSetupState& s) {
  return s.RestartNeeded && !s.NoRestart;
}

void LeaveStage(TMainForm& mainForm) {
  TSetupState& s = Setup();
  switch (mainForm.FlowStage) {
    case 1:
      s.AppDir = g_wizard->DirText();
      s.GroupName = g_wizard->GroupText();
      s.NoIconsChosen = g_wizard->NoIconsChosen();
      LogIgnoredParams(s);
      RunLog().Write("Destination directory: " + s.AppDir);
      RunLog().Write("Program group: " + s.GroupName + (s.NoIconsChosen ? " (no icons)" : ""));
      break;
    case 2:
      LeaveInstallStage(mainForm, g_install);
      break;
    case 3:
      // The same test chose the closing page in EnterStage. The Yes button starts out checked even
      // while hidden, so reading it without this test would turn an unasked question into a
      // restart.
      if (AsksForRestart(s)) {
        s.RestartChosen = g_wizard->RestartChosen();
        RunLog().Write(s.RestartChosen ? "Restart now: chosen" : "Restart now: declined");
      } else if (!s.ReadmeFileName.empty() && g_wizard->ReadmeChosen()) {
        OpenReadme(mainForm.Handle(), s.ReadmeFileName);
      }
      break;
    default:
      break;
  }
}

void EnterStage(TMainForm& mainForm) {
  Application& app = Application::Get();
  TSetupState& s = Setup();
  switch (mainForm.FlowStage) {
    case 1:
      app.Restore();
      g_wizard = std::make_unique<TWizardForm>();
      g_wizard->ShowFirstStage();
      break;
    case 2:
      EnterInstallStage(mainForm, g_install);
      break;
    case 3: {
      app.Restore();
      UpdateWindow(mainForm.Handle());
      TWizardForm::TSecondStage second = TWizardForm::TSecondStage::Finished;
      if (AsksForRestart(s)) {
        second = TWizardForm::TSecondStage::RestartQuestion;
      } else {
        // Filled in only when no restart is asked for; LeaveStage opens the README only if this
        // name is not empty.
        s.ReadmeFileName = ReadmeDestination();
        if (!s.ReadmeFileName.empty()) {
          second = TWizardForm::TSecondStage::ReadmeOffer;
        }
      }
      g_wizard->ShowSecondStage(second);
      break;
    }
    case 4:
      mainForm.Close();
      break;
    default:
      break;
  }
}

}  // namespace

void AdvanceSetupFlow(TMainForm& mainForm) {
  LeaveStage(mainForm);
  // Raised between the two calls, so LeaveStage sees the old number and EnterStage the new one;
  // going from 1 to 2 saves the wizard's choices before the installation stage begins.
  ++mainForm.FlowStage;
  EnterStage(mainForm);
}

bool SetupFlowCloseQuery(TMainForm& mainForm) {
  if (mainForm.RunningPrograms) {
    return false;
  }
  // The installation window may not exist, in which case null is passed; a true result means the
  // close request has been dealt with there.
  if (ForwardCloseToInstallForm(mainForm, g_install.get())) {
    return false;
  }
  // From stage 3 on there is nothing left to confirm, and the Close call of stage 4 has to pass
  // without a question.
  if (mainForm.FlowStage < 3) {
    return ConfirmExitSetup();
  }
  return true;
}

TWizardForm* WizardForm() {
  return g_wizard.get();
}

void EndSetupFlow() {
  g_install.reset();
  g_wizard.reset();
}

}  // namespace qz
