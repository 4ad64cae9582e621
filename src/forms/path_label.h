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
  // The same, measured on `dc` with the label's font (the DC is left as it
  // was).
  std::string ShownText(HDC dc);

 protected:
  void Paint(Canvas& canvas) override;
};

}  // namespace qz
