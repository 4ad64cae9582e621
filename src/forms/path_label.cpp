#include "forms/path_label.h"

#include "core/path_shorten.h"

namespace qz {

TNewPathLabel::TNewPathLabel(Container* parent, int left, int top, int width, int height,
                             const std::string& caption)
    : TLabel(parent, left, top, width, height) {
  showAccelChar_ = false;
  autoSize_ = false;
  CreateHandle(OwnClass("TNewPathLabel"), WS_VISIBLE, 0, caption);
}

std::string TNewPathLabel::ShownText() {
  HDC dc = GetDC(Handle());
  std::string shown;
  {
    ScopedSelect font(dc, CurrentFont());
    shown = ShortenPathToWidth(
        Text(),
        [dc](const std::string& text) {
          SIZE size{0, 0};
          GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
          return static_cast<int>(size.cx);
        },
        Width());
  }
  ReleaseDC(Handle(), dc);
  return shown;
}

void TNewPathLabel::Paint(Canvas& canvas) {
  PaintText(canvas, ShownText());
}

}  // namespace qz
