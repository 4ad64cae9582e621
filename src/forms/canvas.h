// Drawing on a device context: fonts, brushes, text, fills, palettes.
#pragma once

#include <windows.h>

#include <string>

#include "forms/color.h"
#include "forms/gdi.h"

namespace qz {

// A font as forms describe it.  `height` in pixels (negative: character
// height) wins over `size` in points when it is not 0.
struct FontSpec {
  std::string name = "宋体";
  int height = -12;
  int size = 0;
  bool bold = false;
  bool italic = false;
  BYTE charset = GB2312_CHARSET;
  Color color = clWindowText;
};

// Creates the font of `desc` for the screen.
FontHandle CreateFontFor(const FontSpec& desc);

// A bitmap of the program's resources (WIZARDIMAGE, DISKIMAGE, ...); empty
// when there is none of that name.
BitmapHandle LoadResourceBitmap(const char* name);

// Width and height of a bitmap; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap);

// A canvas over a device context it does not own.  Fonts and brushes made
// for it are released, and the device context's original objects put back,
// when the canvas ends.
class Canvas {
 public:
  explicit Canvas(HDC dc);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Handle() const { return dc_; }

  void SetFont(const FontSpec& desc);
  void SetBrushColor(Color color);
  void SetTextColor(Color color);
  void SetTransparentText(bool transparent);
  void SetTextAlign(UINT align);

  void FillRect(const RECT& rect);
  void TextOut(int x, int y, const std::string& text);

  // Selects `palette` (not forced into the background) and realises it.
  void SelectPalette(HPALETTE palette);

  // Draws `bitmap` with its top-left corner at (x, y), at its own size.
  void Draw(int x, int y, HBITMAP bitmap);

 private:
  HDC dc_;
  int saved_;
  FontHandle font_;
  BrushHandle brush_;
};

}  // namespace qz
