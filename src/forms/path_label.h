// TNewPathLabel: a one-line label for a file path that puts "..." in place
// of leading directories until the path fits its width.
#pragma once

#include "forms/std_controls.h"

namespace qz {

class TNewPathLabel : public TLabel {
 public:
  TNewPathLabel(Container* parent, int left, int top, int width, int height,
                const std::string& caption = std::string());

  // The text as drawn: the caption shortened to the width.
  std::string ShownText();

 protected:
  void Paint(Canvas& canvas) override;
};

}  // namespace qz
