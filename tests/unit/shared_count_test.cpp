// Shared-use counts in their three stored types, raised and lowered.
#include "core/shared_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qz {
namespace {

// Takes numbers so that zero bytes and values above 127 can be written plainly; a string made from
// a bare literal would end at its first zero byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) {
    s += static_cast<char>(b);
  }
  return s;
}

TEST(SharedCountTest, ParsesTheThreeStoredTypes) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;
    std::optional<TSharedCount> expected;
  };
  // Bytes are read lowest first, so {1, 2, 3} gives 0x030201. Binary data need one to four bytes,
  // while a dword may be short but not empty. Text must be a number from end to end and fit 32
  // bits: 4294967297 is refused and does not wrap to 1.
  const Case cases[] = {
      {"dword", csDword, Bytes({5, 0, 0, 0}), TSharedCount{5, csDword}},
      {"dword high", csDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), TSharedCount{4294967295, csDword}},
      {"dword short", csDword, Bytes({5, 0}), TSharedCount{5, csDword}},
      {"dword empty", csDword, Bytes({}), std::nullopt},
      {"binary 1", csBinary, Bytes({7}), TSharedCount{7, csBinary}},
      {"binary 2", csBinary, Bytes({1, 2}), TSharedCount{0x0201, csBinary}},
      {"binary 3", csBinary, Bytes({1, 2, 3}), TSharedCount{0x030201, csBinary}},
      {"binary 4", csBinary, Bytes({1, 0, 0, 0x80}), TSharedCount{0x80000001, csBinary}},
      {"binary 0", csBinary, std::string(), std::nullopt},
      {"binary 5", csBinary, Bytes({1, 0, 0, 0, 0}), std::nullopt},
      {"text", csString, "7", TSharedCount{7, csString}},
      {"text negative", csString, "-3", TSharedCount{-3, csString}},
      {"text abc", csString, "abc", std::nullopt},
      {"text empty", csString, "", std::nullopt},
      {"text with blank", csString, "7 ", std::nullopt},
      {"text beyond 32 bits", csString, "4294967297", std::nullopt},
      {"other type", 7, "1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSharedCount(c.type, c.data), c.expected) << c.name;
  }
}

TEST(SharedCountTest, RaisingCountsAnEarlierUncountedInstallationOnce) {
  struct Case {
    std::optional<TSharedCount> stored;
    bool existed;
    TSharedCount expected;
  };
  // A missing, zero or negative count starts from 0, or from 1 if the file existed, and then one
  // is added: 0 with an existing file gives 2, -4 without one gives 1. A positive count ignores
  // `existed`, so 5 becomes 6 either way. The stored type is kept, a new count is a dword, and
  // 2147483647 is the ceiling.
  const Case cases[] = {
      {std::nullopt, false, {1, csDword}},
      {std::nullopt, true, {2, csDword}},
      {TSharedCount{0, csDword}, true, {2, csDword}},
      {TSharedCount{5, csDword}, true, {6, csDword}},
      {TSharedCount{5, csDword}, false, {6, csDword}},
      {TSharedCount{7, csString}, false, {8, csString}},
      {TSharedCount{-4, csString}, false, {1, csString}},
      {TSharedCount{3, csBinary}, true, {4, csBinary}},
      // Raising reads the stored bytes as a signed number: these are
      // negative counts and start again from nothing.
      {TSharedCount{4294967295, csDword}, false, {1, csDword}},
      {TSharedCount{0x80000000, csBinary}, true, {2, csBinary}},
      {TSharedCount{2147483647, csDword}, false, {2147483647, csDword}},
      {TSharedCount{2147483647, csString}, false, {2147483647, csString}},
  };
  for (const Case& c : cases) {
    // -99 only labels a missing count in the failure message.
    EXPECT_EQ(RaisedSharedCount(c.stored, c.existed), c.expected)
        << (c.stored ? c.stored->Count : -99) << " existed " << c.existed;
  }
}

TEST(SharedCountTest, LoweringKeepsTheStoreAndNeverWraps) {
  EXPECT_EQ(LoweredSharedCount(TSharedCount{3, csString}), (TSharedCount{2, csString}));
  EXPECT_EQ(LoweredSharedCount(TSharedCount{3, csBinary}), (TSharedCount{2, csBinary}));
  EXPECT_EQ(LoweredSharedCount(TSharedCount{1, csDword}), (TSharedCount{0, csDword}));
  // Unreadable: two users, so one stays.
  EXPECT_EQ(LoweredSharedCount(std::nullopt), (TSharedCount{1, csDword}));
  // Zero stays zero; going below it would store 4294967295 as a dword.
  EXPECT_EQ(LoweredSharedCount(TSharedCount{0, csDword}), (TSharedCount{0, csDword}));
  // A negative text count goes further down and never reaches 0.
  EXPECT_EQ(LoweredSharedCount(TSharedCount{-1, csString}), (TSharedCount{-2, csString}));
  // The lowest 32-bit number stays as it is, since one less would not fit.
  EXPECT_EQ(LoweredSharedCount(TSharedCount{-2147483648, csString}),
            (TSharedCount{-2147483648, csString}));
}

TEST(SharedCountTest, DataIsTextWithZeroOrFourBytes) {
  // The length is given so that the terminating zero byte counts as part of the data.
  EXPECT_EQ(SharedCountData({8, csString}), std::string("8\0", 2));
  // Binary counts are written with four bytes, lowest first, even though shorter data can be read.
  EXPECT_EQ(SharedCountData({0x0102, csBinary}), Bytes({2, 1, 0, 0}));
  EXPECT_EQ(SharedCountData({4294967295, csDword}), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qz
