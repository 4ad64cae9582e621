// The arithmetic of the background window's colour gradient.
#pragma once

#include <cstdint>

namespace qz {

// Number of bands the gradient is drawn in, and of palette entries.
inline constexpr int kGradientBands = 63;
inline constexpr int kGradientPaletteEntries = 64;

// Each of the three low bytes (red, green, blue) becomes byte * factor / 255
// (integer division); the top byte is kept.
std::uint32_t ScaleColor(std::uint32_t rgb, int factor);

// The factor of band or palette entry i: 255 - 4i.
inline int GradientFactor(int i) {
  return 255 - 4 * i;
}

// a * b / c rounded to the nearest integer, halves away from zero, as the
// system's MulDiv; -1 when c is 0.
int MulDivRound(int a, int b, int c);

// Top edge of band i (0..63) in a client area `height` pixels high; band i
// runs from BandEdge(h, i) to BandEdge(h, i + 1).
inline int BandEdge(int height, int i) {
  return MulDivRound(height, i, kGradientBands);
}

}  // namespace qz
