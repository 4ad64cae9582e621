/*
 * Checks the color steps and band edges of a gradient, and the rounding division MulDivRound().
 */
#include "core/gradient.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(GradientTest, ScaleColorScalesEachChannel) {
  const std::uint32_t blue = 0xFF0000;  // 0x00BBGGRR
  EXPECT_EQ(ScaleColor(blue, GradientFactor(0)), 0xFF0000u);
  EXPECT_EQ(ScaleColor(blue, GradientFactor(1)), 0xFB0000u);   // 251
  EXPECT_EQ(ScaleColor(blue, GradientFactor(62)), 0x070000u);  // 7
  EXPECT_EQ(ScaleColor(0x808080, 128), 0x404040u);             // 128 * 128 / 255 = 64
  EXPECT_EQ(ScaleColor(0x02123456, 255), 0x02123456u);         // the top byte is kept
  EXPECT_EQ(ScaleColor(0x00FFFFFF, 0), 0u);
}

TEST(GradientTest, BandsCoverTheClientHeight) {
  for (const int height : {63, 630, 768, 1, 0, 100}) {
    SCOPED_TRACE(height);
    EXPECT_EQ(BandEdge(height, 0), 0);
    EXPECT_EQ(BandEdge(height, kGradientBands), height);
    // Band i reaches from edge i to edge i + 1, so neighbors share an edge and leave no gap. Edges
    // may coincide: at height 0 all bands are empty.
    for (int i = 0; i < kGradientBands; ++i) {
      EXPECT_LE(BandEdge(height, i), BandEdge(height, i + 1));
    }
  }
  EXPECT_EQ(BandEdge(63, 10) - BandEdge(63, 9), 1);
  EXPECT_EQ(BandEdge(630, 10) - BandEdge(630, 9), 10);
}

TEST(GradientTest, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDivRound(1, 1, 2), 1);
  EXPECT_EQ(MulDivRound(-1, 1, 2), -1);
  // 33.3 goes down and, below, 66.7 goes up.
  EXPECT_EQ(MulDivRound(100, 1, 3), 33);
  EXPECT_EQ(MulDivRound(200, 1, 3), 67);
  // A zero divisor is answered with -1 instead of a division fault.
  EXPECT_EQ(MulDivRound(5, 5, 0), -1);
  EXPECT_EQ(MulDivRound(2000000000, 2, 4), 1000000000);  // no overflow in between
}

}  // namespace
}  // namespace qz
