#include "core/gauge_math.h"

#include <string>

namespace qz {

namespace {

// a * b / c rounded half up, for a, b >= 0 and c > 0.  The spans of the
// range are taken in 64 bits: one from the lowest to the highest 32-bit
// value does not fit 32 bits.
std::int64_t ScaleRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (2 * a * b + c) / (2 * c);
}

std::string BetweenMessage(std::int64_t low, std::int64_t high) {
  return "Value must be between " + std::to_string(low) + " and " + std::to_string(high);
}

}  // namespace

bool GaugeRange::SetMinValue(std::int32_t value) {
  if (value == min_) {
    return false;
  }
  if (value > max_) {
    throw InvalidOperation(BetweenMessage(-2147483647, static_cast<std::int64_t>(max_) - 1));
  }
  min_ = value;
  if (progress_ < value) {
    progress_ = value;
  }
  return true;
}

bool GaugeRange::SetMaxValue(std::int32_t value) {
  if (value == max_) {
    return false;
  }
  if (value < min_) {
    throw InvalidOperation(BetweenMessage(static_cast<std::int64_t>(min_) + 1, 2147483647));
  }
  max_ = value;
  if (progress_ > value) {
    progress_ = value;
  }
  return true;
}

bool GaugeRange::SetProgress(std::int32_t value) {
  if (value < min_) {
    value = min_;
  } else if (value > max_) {
    value = max_;
  }
  if (value == progress_) {
    return false;
  }
  progress_ = value;
  return true;
}

std::int32_t GaugeRange::BarLength(std::int32_t width) const {
  if (min_ == max_ || width <= 0) {
    return 0;
  }
  return static_cast<std::int32_t>(ScaleRounded(width, static_cast<std::int64_t>(progress_) - min_,
                                                static_cast<std::int64_t>(max_) - min_));
}

std::string GaugeRange::PercentText() const {
  if (min_ == max_) {
    return "0 %";
  }
  const std::int64_t percent = ScaleRounded(100, static_cast<std::int64_t>(progress_) - min_,
                                            static_cast<std::int64_t>(max_) - min_);
  return std::to_string(percent) + " %";
}

}  // namespace qz
