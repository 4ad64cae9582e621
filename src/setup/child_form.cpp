#include "setup/child_form.h"

#include "forms/application.h"

namespace qz {

HPALETTE TSetupChildForm::GetPalette() {
  Form* main = Application::Get().MainForm();
  return main != nullptr ? main->GetPalette() : nullptr;
}

void TSetupChildForm::CreateParams(FormParams& params) {
  Form::CreateParams(params);
  Form* main = Application::Get().MainForm();
  if (main != nullptr) {
    params.owner = main->Handle();
  }
}

}  // namespace qz
