// TNewGauge: the progress bar of the installation window.  A sunken frame
// with a bar and a centred percentage whose colours invert where the bar
// covers the text.  Its window answers PBM_GETPOS and PBM_GETRANGE like the
// system's progress bar, so other programs (the test robot) can read it.
#pragma once

#include "core/gauge_math.h"
#include "forms/control.h"
#include "forms/gdi.h"

namespace qz {

class TNewGauge : public Control {
 public:
  // 100 x 100 unless the caller says otherwise.
  TNewGauge(Container* parent, int left, int top, int width = 100, int height = 100);

  std::int32_t MinValue() const { return range_.MinValue(); }
  std::int32_t MaxValue() const { return range_.MaxValue(); }
  std::int32_t Progress() const { return range_.Progress(); }
  // A minimum above the maximum, or a maximum below the minimum, raises
  // InvalidOperation and changes nothing; the progress is clamped.  A new
  // progress invalidates the gauge only when the bar or the percentage it
  // shows changes, and says whether it did.
  void SetMinValue(std::int32_t value);
  void SetMaxValue(std::int32_t value);
  bool SetProgress(std::int32_t value);
  // The same, painting the gauge at once instead of invalidating it (for a
  // caller that keeps the message loop waiting).
  void ShowProgressNow(std::int32_t value);

  bool ShowText() const { return showText_; }
  void SetShowText(bool show);
  Color ForeColor() const { return foreColor_; }
  void SetForeColor(Color color);
  Color BackgroundFill() const { return backColor_; }
  void SetBackColor(Color color);

 protected:
  void Paint(Canvas& canvas) override;
  bool PaintsWholeArea() const override { return true; }
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Stores a new progress; true when the bar or the percentage it shows
  // changes with it.
  bool ChangeProgress(std::int32_t value);
  void DrawText(HDC dc, const std::string& text, const RECT& clip, int w, int h);

  GaugeRange range_;
  bool showText_ = true;
  Color foreColor_ = clNavy;
  Color backColor_ = clWhite;
  BitmapHandle buffer_;
  int bufferWidth_ = 0;
  int bufferHeight_ = 0;
};

}  // namespace qz
