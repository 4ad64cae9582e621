// The arithmetic of the progress gauge: its range with the setters' rules,
// the bar length and the percentage text.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace qz {

// A setter given a value outside what the range allows.
class InvalidOperation : public Error {
 public:
  using Error::Error;
};

// MinValue <= Progress <= MaxValue, MinValue may equal MaxValue.  Each
// setter returns whether anything changed (the gauge then repaints).
class GaugeRange {
 public:
  std::int32_t MinValue() const { return min_; }
  std::int32_t MaxValue() const { return max_; }
  std::int32_t Progress() const { return progress_; }

  // A minimum above the maximum (or a maximum below the minimum) raises
  // InvalidOperation "Value must be between %d and %d" and changes nothing;
  // the progress follows a bound that passes it.
  bool SetMinValue(std::int32_t value);
  bool SetMaxValue(std::int32_t value);
  // Clamped into the range; never an error.
  bool SetProgress(std::int32_t value);

  // Length of the bar on `width` pixels, width * done / range rounded half
  // up (as MulDiv); 0 for an empty range or a negative width.
  std::int32_t BarLength(std::int32_t width) const;
  // The rounded percentage done, "37 %"; "0 %" for an empty range.
  std::string PercentText() const;

 private:
  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::int32_t progress_ = 0;
};

}  // namespace qz
