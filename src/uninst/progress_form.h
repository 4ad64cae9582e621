// The uninstaller's progress window: what is being removed, and a gauge of
// the records played back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "forms/form.h"

namespace qz {

class TNewGauge;

class TUninstProgressForm : public Form {
 public:
  TUninstProgressForm(const std::string& title, const std::string& text, std::size_t total);

  // Moves the gauge to `done` of the total and repaints it at once.
  void SetProgress(std::size_t done);

 protected:
  void CreateParams(FormParams& params) override;
  // The user cannot close it: the playback ends by itself.
  bool CloseQuery() override { return false; }

 private:
  TNewGauge* gauge_;  // owned by the form
};

}  // namespace qz
