#include "forms/path_label.h"

#include "core/path_shorten.h"
#include "win/lead_bytes.h"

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
  const std::string shown = ShownText(dc);
  ReleaseDC(Handle(), dc);
  return shown;
}

std::string TNewPathLabel::ShownText(HDC dc) {
  const ScopedSelect font(dc, CurrentFont());
  return ShortenPathToWidth(
      Text(),
      [dc](const std::string& text) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
      },
      Width(), SystemLeadBytes());
}

void TNewPathLabel::Paint(Canvas& canvas) {
  // Measured on the painting DC: the installation window paints this label
  // once for every file, and a DC of its own each time would cost more.
  PaintText(canvas, ShownText(canvas.Handle()));
}

}  // namespace qz
