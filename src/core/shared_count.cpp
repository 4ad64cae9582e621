#include "core/shared_count.h"

#include <limits>

namespace qz {
namespace {

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
      return std::nullopt;
    }
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    return std::nullopt;
  }
  return value;
}

std::uint32_t LittleEndian(std::string_view data) {
  std::uint32_t value = 0;
  for (std::size_t i = data.size(); i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(data[i - 1]);
  }
  return value;
}

}  // namespace

std::optional<TSharedCount> ParseSharedCount(std::uint32_t type, std::string_view data) {
  switch (type) {
    case csString:
      if (auto value = ParseDecimal(data)) {
        return TSharedCount{*value, csString};
      }
      return std::nullopt;
    case csBinary:
      if (data.size() >= 1 && data.size() <= 4) {
        return TSharedCount{LittleEndian(data), csBinary};
      }
      return std::nullopt;
    case csDword:
      // A shorter value reads into the low bytes of the count, as a read
      // into a 4-byte variable does.
      if (data.size() >= 1 && data.size() <= 4) {
        return TSharedCount{LittleEndian(data), csDword};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

TSharedCount RaisedSharedCount(const std::optional<TSharedCount>& stored, bool alreadyExisted) {
  TSharedCount count = stored.value_or(TSharedCount{0, csDword});
  // Raising reads the count as a signed 32-bit number: stored bytes from
  // 0x80000000 on are a negative count, which starts again from 0.
  if (count.Count < 0 || count.Count > std::numeric_limits<std::int32_t>::max()) {
    count.Count = 0;
  }
  if (count.Count == 0 && alreadyExisted) {
    count.Count = 1;
  }
  // Raising stops at the largest count a signed 32-bit number holds, so a
  // count never turns negative (and back to 1) by raising.
  if (count.Count < std::numeric_limits<std::int32_t>::max()) {
    ++count.Count;
  }
  return count;
}

TSharedCount LoweredSharedCount(const std::optional<TSharedCount>& stored) {
  TSharedCount count = stored.value_or(TSharedCount{2, csDword});
  // 0 stays (the last user); every other count goes one down, a negative
  // one no further than the smallest count of 32 bits.
  if (count.Count != 0 && count.Count > std::numeric_limits<std::int32_t>::min()) {
    --count.Count;
  }
  return count;
}

std::string SharedCountData(const TSharedCount& count) {
  if (count.Store == csString) {
    std::string text = std::to_string(count.Count);
    text += '\0';
    return text;
  }
  const auto value = static_cast<std::uint32_t>(count.Count);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

}  // namespace qz
