#include "setup/install_stage.h"

#include "engine/setup_state.h"
#include "forms/application.h"
#include "setup/main_form.h"
#include "setup/run_programs.h"

namespace qz {

void EnterInstallStage(TMainForm& mainForm, std::unique_ptr<TInstallForm>& installForm) {
  Application::Get().Restore();
  UpdateWindow(mainForm.Handle());
  // Held by the caller before the run starts: a close of the background
  // window during the run is passed on to this window.
  installForm = std::make_unique<TInstallForm>();
  installForm->Show();
  installForm->RunInstallation();
}

void LeaveInstallStage(TMainForm& mainForm, std::unique_ptr<TInstallForm>& installForm) {
  installForm.reset();
  if (Setup().Info.RunItems.empty()) {
    return;
  }
  mainForm.RunningPrograms = true;
  try {
    StartRunItems();
  } catch (...) {
    mainForm.RunningPrograms = false;
    throw;
  }
  mainForm.RunningPrograms = false;
  Application::Get().BringToFront();
}

bool ForwardCloseToInstallForm(TMainForm& mainForm, TInstallForm* installForm) {
  if (mainForm.FlowStage != 2 || installForm == nullptr) {
    return false;
  }
  installForm->Close();
  return true;
}

}  // namespace qz
