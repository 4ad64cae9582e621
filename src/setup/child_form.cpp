/*
 * Keeps one list of the child forms that exist, entered on construction and left on destruction,
 * and ties each form to the application's main form, whose palette and window handle it takes when
 * there is one.
 */
#include "setup/child_form.h"

#include "forms/application.h"

#include <algorithm>

namespace qz {

namespace {

std::vector<TSetupChildForm*>& Instances() {
  // Local to the function, so the list is made on first use, whatever the order of static
  // initialisation.
  static std::vector<TSetupChildForm*> instances;
  return instances;
}

}  // namespace

TSetupChildForm::TSetupChildForm(std::string className) : Form(std::move(className)) {
  Instances().push_back(this);
}

TSetupChildForm::~TSetupChildForm() {
  auto& instances = Instances();
  instances.erase(std::find(instances.begin(), instances.end(), this));
}

const std::vector<TSetupChildForm*>& TSetupChildForm::All() {
  return Instances();
}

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
