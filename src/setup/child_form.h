// The base of the forms that stand in front of the background window (the
// wizard and the installation window).
#pragma once

#include "forms/form.h"

namespace qz {

class TSetupChildForm : public Form {
 public:
  explicit TSetupChildForm(std::string className);
  ~TSetupChildForm() override;

  // Every form of this kind that exists, oldest first.
  static const std::vector<TSetupChildForm*>& All();

  // When true, the form is not shown again when the application comes back
  // from being minimised.
  bool KeepHidden = false;

  // The background window's palette, so both realise the same one.
  HPALETTE GetPalette() override;

 protected:
  // Owned by the background window: stays in front of it and is minimised
  // with it.
  void CreateParams(FormParams& params) override;
};

}  // namespace qz
