/*
 * Shows progress as a bar with a percentage and repaints only when the picture would change.
 * range_ holds the limits and the progress and derives the bar length and text from them; the
 * setters update it and then invalidate, or paint at once in ShowProgressNow. Paint composes the
 * picture in the kept bitmap buffer_, drawing the text once for each side of the bar's end.
 */
#include "forms/gauge.h"

#include <commctrl.h>

#include "forms/edge.h"

namespace qz {

TNewGauge::TNewGauge(Container* parent, int left, int top, int width, int height)
    : Control(parent, left, top, width, height) {
  CreateHandle(OwnClass("TNewGauge"), WS_VISIBLE, 0, std::string());
}

void TNewGauge::SetMinValue(std::int32_t value) {
  if (range_.SetMinValue(value)) {
    Invalidate();
  }
}

void TNewGauge::SetMaxValue(std::int32_t value) {
  if (range_.SetMaxValue(value)) {
    Invalidate();
  }
}

bool TNewGauge::SetProgress(std::int32_t value) {
  if (ChangeProgress(value)) {
    Invalidate();
    return true;
  }
  return false;
}

void TNewGauge::ShowProgressNow(std::int32_t value) {
  if (ChangeProgress(value)) {
    PaintNow();
  }
}

bool TNewGauge::ChangeProgress(std::int32_t value) {
  // Most steps of a long installation move the bar by less than a pixel and
  // leave the percentage as it was: those need no painting at all.
  RECT r{};
  GetClientRect(Handle(), &r);
  // The frame takes two pixels on each side: 204 pixels leave 200. This must stay the width Paint
  // uses, or changes would be judged on another bar than the one drawn.
  const std::int32_t width = r.right - r.left - 4;
  const std::int32_t bar = range_.BarLength(width);
  const std::string text = range_.PercentText();
  // The old bar and text are read before this call overwrites the progress. A false result may
  // still mean that a new value was stored.
  if (range_.SetProgress(value) &&
      (range_.BarLength(width) != bar || (showText_ && range_.PercentText() != text))) {
    return true;
  }
  return false;
}

void TNewGauge::SetShowText(bool show) {
  if (showText_ != show) {
    showText_ = show;
    Invalidate();
  }
}

void TNewGauge::SetForeColor(Color color) {
  if (foreColor_ != color) {
    foreColor_ = color;
    Invalidate();
  }
}

void TNewGauge::SetBackColor(Color color) {
  if (backColor_ != color) {
    backColor_ = color;
    Invalidate();
  }
}

LRESULT TNewGauge::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_GETPOS:
      return Progress();
    case PBM_GETRANGE:
      // The pointer may be null, and the system does not carry it across processes for this
      // message; another program passes 0 and asks for each end through wParam.
      if (lParam != 0) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = MinValue();
        range->iHigh = MaxValue();
      }
      return wParam != 0 ? MinValue() : MaxValue();
    default:
      return Control::WndProc(msg, wParam, lParam);
  }
}

// Centres the text in the whole area but shows only the part inside `clip`, so both calls place
// the digits identically. RestoreDC lifts the clip, which would otherwise also limit the next
// call.
void TNewGauge::DrawText(HDC dc, const std::string& text, const RECT& clip, int w, int h) {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  RECT whole{0, 0, w, h};
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &whole,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  RestoreDC(dc, saved);
}

void TNewGauge::Paint(Canvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  DrawEdgeByStyle(canvas, r, esSunken);
  const int w = r.right - r.left - 4;
  const int h = r.bottom - r.top - 4;
  if (w < 1 || h < 1) {
    return;
  }
  // Drawn off screen and copied in one go: the bar does not flicker.  The
  // off-screen bitmap, in the display's format whatever the target, is kept
  // from one paint to the next (the installation paints the gauge a few
  // hundred times).
  HDC screen = canvas.Handle();
  // A bitmap that could not be created leaves buffer_ empty, so the next paint tries again.
  if (!buffer_ || bufferWidth_ != w || bufferHeight_ != h) {
    HDC display = GetDC(nullptr);
    buffer_.Reset(CreateCompatibleBitmap(display, w, h));
    ReleaseDC(nullptr, display);
    bufferWidth_ = w;
    bufferHeight_ = h;
  }
  if (!buffer_) {
    return;
  }
  HDC memory = CreateCompatibleDC(screen);
  if (memory == nullptr) {
    return;
  }
  {
    // This block ends both selections before DeleteDC, since buffer_ must be free for the next
    // paint's context.
    ScopedSelect selectBitmap(memory, buffer_.Get());
    ScopedSelect selectFont(memory, CurrentFont());
    SetBkMode(memory, TRANSPARENT);
    const std::string text = range_.PercentText();
    const int bar = range_.BarLength(w);
    // With w 200 and bar 80, a digit across x = 80 is drawn in backColor_ left of it and in
    // foreColor_ right of it.
    const RECT done{0, 0, bar, h};
    const RECT rest{bar, 0, w, h};
    {
      BrushHandle fore(CreateSolidBrush(ColorToRGB(foreColor_)));
      FillRect(memory, &done, fore.Get());
    }
    if (showText_) {
      ::SetTextColor(memory, ColorToRGB(backColor_));
      DrawText(memory, text, done, w, h);
    }
    {
      BrushHandle back(CreateSolidBrush(ColorToRGB(backColor_)));
      FillRect(memory, &rest, back.Get());
    }
    if (showText_) {
      ::SetTextColor(memory, ColorToRGB(foreColor_));
      DrawText(memory, text, rest, w, h);
    }
    BitBlt(screen, 2, 2, w, h, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

}  // namespace qz
