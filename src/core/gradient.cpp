/*
 * Scales colours channel by channel and rounds quotients, all in integers; BandEdge relies on the
 * rounding.
 */
#include "core/gradient.h"

#include <cstdlib>

namespace qz {

std::uint32_t ScaleColor(std::uint32_t rgb, int factor) {
  std::uint32_t result = rgb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t byte = (rgb >> shift) & 0xFF;
    // A factor of 0 to 255 keeps the quotient within its own byte.
    result |= ((byte * static_cast<std::uint32_t>(factor)) / 255u) << shift;
  }
  return result;
}

int MulDivRound(int a, int b, int c) {
  if (c == 0) {
    return -1;
  }
  const long long product = static_cast<long long>(a) * b;
  // Rounds the magnitudes and restores the sign afterwards: -7 * 1 / 2 gives (7 + 1) / 2 = 4, then
  // -4.
  const long long magnitude = (std::llabs(product) + std::llabs(static_cast<long long>(c)) / 2) /
                              std::llabs(static_cast<long long>(c));
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace qz
