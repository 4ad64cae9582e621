// Colours as the forms use them: an RGB value (0x00BBGGRR) or a system
// colour (0x80000000 + COLOR_xxx index).
#pragma once

#include <windows.h>

#include <cstdint>

namespace qz {

using Color = std::uint32_t;

inline constexpr Color kSystemColorFlag = 0x80000000u;
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clWhite = 0xFFFFFF;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clBtnFace = kSystemColorFlag | COLOR_BTNFACE;
inline constexpr Color clWindow = kSystemColorFlag | COLOR_WINDOW;
inline constexpr Color clWindowText = kSystemColorFlag | COLOR_WINDOWTEXT;
inline constexpr Color clBtnShadow = kSystemColorFlag | COLOR_BTNSHADOW;
inline constexpr Color clBtnHighlight = kSystemColorFlag | COLOR_BTNHIGHLIGHT;
inline constexpr Color clBtnText = kSystemColorFlag | COLOR_BTNTEXT;
inline constexpr Color clHighlight = kSystemColorFlag | COLOR_HIGHLIGHT;
inline constexpr Color clHighlightText = kSystemColorFlag | COLOR_HIGHLIGHTTEXT;
inline constexpr Color clGrayText = kSystemColorFlag | COLOR_GRAYTEXT;

// The RGB value of a colour, system colours resolved.
inline COLORREF ColorToRGB(Color color) {
  if ((color & kSystemColorFlag) != 0) {
    return GetSysColor(static_cast<int>(color & 0xFF));
  }
  return color;
}

}  // namespace qz
