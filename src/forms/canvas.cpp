/*
 * Draws through GDI on a device context that the caller owns. Canvas saves the context's state
 * when it is made and restores it at its end, before its font and brush members are released.
 * SetFont and SetBrushColor select new objects into the context, and later text and fills use
 * whatever is selected then.
 */
#include "forms/canvas.h"

#include <cstring>

namespace qz {

FontHandle CreateFontFor(const FontSpec& desc) {
  LOGFONTA lf{};
  if (desc.height != 0) {
    lf.lfHeight = desc.height;
  } else {
    HDC screen = GetDC(nullptr);
    // Turns points into pixels: size 9 at 96 dots per inch gives 9 * 96 / 72 = 12, stored as -12
    // to mean character height.
    lf.lfHeight = -MulDiv(desc.size, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
  }
  lf.lfWeight = desc.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = desc.italic ? TRUE : FALSE;
  lf.lfCharSet = desc.charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // Copies at most 31 bytes; the zeroed structure supplies the ending zero for a longer name.
  std::strncpy(lf.lfFaceName, desc.name.c_str(), LF_FACESIZE - 1);
  return FontHandle(CreateFontIndirectA(&lf));
}

BitmapHandle LoadResourceBitmap(const char* name) {
  return BitmapHandle(LoadBitmapA(GetModuleHandleA(nullptr), name));
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) {
    return SIZE{0, 0};
  }
  return SIZE{info.bmWidth, info.bmHeight};
}

Canvas::Canvas(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}

Canvas::~Canvas() {
  // RestoreDC puts the original font and brush back before ours go.
  if (saved_ != 0) {
    RestoreDC(dc_, saved_);
  }
}

void Canvas::SetFont(const FontSpec& desc) {
  FontHandle font = CreateFontFor(desc);
  // The new font is selected before the old one is released, because a font still selected in a
  // context must not be deleted.
  SelectObject(dc_, font.Get());
  font_ = std::move(font);
  ::SetTextColor(dc_, ColorToRGB(desc.color));
}

void Canvas::SetBrushColor(Color color) {
  // Palette-relative colours (0x02xxxxxx) are passed as they are.
  BrushHandle brush(CreateSolidBrush((color & kSystemColorFlag) ? ColorToRGB(color) : color));
  SelectObject(dc_, brush.Get());
  brush_ = std::move(brush);
}

void Canvas::SetTextColor(Color color) {
  ::SetTextColor(dc_, ColorToRGB(color));
}

void Canvas::SetTransparentText(bool transparent) {
  SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE);
}

void Canvas::SetTextAlign(UINT align) {
  ::SetTextAlign(dc_, align);
}

// Fills with the brush selected in the context: that of SetBrushColor, or the context's own before
// such a call.
void Canvas::FillRect(const RECT& rect) {
  ::FillRect(dc_, &rect, static_cast<HBRUSH>(GetCurrentObject(dc_, OBJ_BRUSH)));
}

void Canvas::TextOut(int x, int y, const std::string& text) {
  ::TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
}

void Canvas::Draw(int x, int y, HBITMAP bitmap) {
  const SIZE size = BitmapSize(bitmap);
  if (size.cx == 0) {
    return;
  }
  HDC memory = CreateCompatibleDC(dc_);
  {
    // The inner scope puts the memory context's former bitmap back before DeleteDC.
    ScopedSelect select(memory, bitmap);
    BitBlt(dc_, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

void Canvas::SelectPalette(HPALETTE palette) {
  ::SelectPalette(dc_, palette, FALSE);
  RealizePalette(dc_);
}

}  // namespace qz
