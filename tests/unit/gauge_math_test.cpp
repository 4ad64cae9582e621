/*
 * Checks the arithmetic of a gauge, which turns a progress value within a range into a bar length
 * and a percent text, both rounded to the nearest whole number. The setters keep minimum <=
 * progress <= maximum by moving the progress along, and their result tells whether anything
 * changed. A bound that would pass the other one raises InvalidOperation instead.
 */
#include "core/gauge_math.h"

#include <gtest/gtest.h>

#include <climits>

namespace qz {
namespace {

GaugeRange MakeRange(std::int32_t min, std::int32_t max, std::int32_t progress) {
  GaugeRange range;
  // A new range is 0..100 and each bound is checked against the other as it stands, so the maximum
  // must not be negative here. The progress comes last because it is clamped to the current
  // bounds: 1000000000 set first would end as 100.
  range.SetMaxValue(max);
  range.SetMinValue(min);
  range.SetProgress(progress);
  return range;
}

TEST(GaugeMathTest, BarAndPercent) {
  struct Case {
    std::int32_t min, max, progress, width;
    std::int32_t bar;
    const char* text;
  };
  // For example, 37 of 100 over a width of 293 is 108.41, so 108. Equal bounds leave a span of 0
  // to divide by, and are expected to give an empty bar.
  const Case cases[] = {
      {0, 100, 0, 293, 0, "0 %"},
      {0, 100, 50, 293, 147, "50 %"},  // 146.5 rounds up
      {0, 100, 37, 293, 108, "37 %"},
      {0, 100, 100, 293, 293, "100 %"},
      {10, 10, 10, 293, 0, "0 %"},  // an empty range
      {0, 3, 1, 100, 33, "33 %"},
      {0, 3, 2, 100, 67, "67 %"},
      {-50, 50, 0, 200, 100, "50 %"},
      {0, 2000000000, 1000000000, 293, 147, "50 %"},  // no overflow in between
      {INT_MIN, INT_MAX, 0, 100, 50, "50 %"},         // the whole 32-bit span
      {0, 100, 50, 0, 0, "50 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " @" << c.progress);
    const GaugeRange range = MakeRange(c.min, c.max, c.progress);
    EXPECT_EQ(range.BarLength(c.width), c.bar);
    EXPECT_EQ(range.PercentText(), c.text);
  }
}

TEST(GaugeMathTest, SettersKeepTheInvariant) {
  GaugeRange range;
  EXPECT_EQ(range.MinValue(), 0);
  EXPECT_EQ(range.MaxValue(), 100);
  EXPECT_EQ(range.Progress(), 0);

  EXPECT_TRUE(range.SetProgress(150));  // clamped, no error
  EXPECT_EQ(range.Progress(), 100);
  EXPECT_FALSE(range.SetProgress(100));  // the same value changes nothing
  EXPECT_TRUE(range.SetMaxValue(60));    // the progress follows the maximum
  EXPECT_EQ(range.Progress(), 60);
  EXPECT_TRUE(range.SetProgress(-5));
  EXPECT_EQ(range.Progress(), 0);
  EXPECT_TRUE(range.SetMinValue(20));  // ... and the minimum
  EXPECT_EQ(range.Progress(), 20);
  EXPECT_TRUE(range.SetMaxValue(20));  // equal bounds are allowed
  EXPECT_EQ(range.MaxValue(), 20);
  EXPECT_FALSE(range.SetMinValue(20));
}

TEST(GaugeMathTest, BoundsPastEachOtherRaiseAndChangeNothing) {
  struct Case {
    bool setMin;
    std::int32_t value;
    const char* message;
  };
  // The limit named lies one inside the other bound: 99 for the maximum 100, 11 for the minimum
  // 10.
  const Case cases[] = {
      {true, 101, "Value must be between -2147483647 and 99"},
      {false, 9, "Value must be between 11 and 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    GaugeRange range = MakeRange(10, 100, 50);
    try {
      if (c.setMin) {
        range.SetMinValue(c.value);
      } else {
        range.SetMaxValue(c.value);
      }
      ADD_FAILURE() << "no error";
    } catch (const InvalidOperation& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(range.MinValue(), 10);
    EXPECT_EQ(range.MaxValue(), 100);
    EXPECT_EQ(range.Progress(), 50);
  }
}

}  // namespace
}  // namespace qz
