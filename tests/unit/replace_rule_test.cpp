// The version and time rule that decides whether an existing file gives way.
#include "core/replace_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace qz {
namespace {

using D = TReplaceDecision;

constexpr std::uint64_t kV2 = (std::uint64_t{2} << 32) | 5;  // 0.2.0.5
constexpr std::uint64_t kT = 0x01D0000000000000;             // the item's time

// An empty existingVersion means the file on disk has no version, an empty existingTime that its
// time is not known.
struct Case {
  const char* what;
  std::uint8_t mode;
  std::uint8_t versionFlags;
  std::optional<std::uint64_t> existingVersion;
  std::optional<std::uint64_t> existingTime;
  D expected;
};

// The version and time of the item are the same in every case, so a result depends only on the
// mode, the flags and the existing file.
TFileItem Item(std::uint8_t mode, std::uint8_t versionFlags) {
  TFileItem item{};
  item.ReplaceMode = mode;
  item.VersionFlags = versionFlags;
  item.VersionMS = static_cast<std::uint32_t>(kV2 >> 32);
  item.VersionLS = static_cast<std::uint32_t>(kV2);
  item.SourceTime.SetValue(kT);
  return item;
}

// The cases follow the order of the rule: the mode, whether both sides have a version, the
// versions, and the times only on a tie. Version 1 with low half 0xFFFFFFFF is older than 2 with
// low half 5, because the high halves settle it. A high half of 0x80000000 would be negative if
// signed and the file would be replaced; unsigned it is newer, so the user is asked.
TEST(ReplaceRuleTest, DecidesByModeVersionAndTime) {
  const std::uint8_t v = vfHasVersion;
  const std::uint8_t vt = vfHasVersion | vfTimeOnTie;
  const Case cases[] = {
      {"missing-only mode keeps whatever exists", rpIfMissing, vt, kV2 - 1, kT - 1, D::kKeep},
      {"ignore-version replaces a newer file", rpIgnoreVersion, vt, kV2 + 1, kT + 1, D::kReplace},
      {"item without version replaces", rpDefault, vfTimeOnTie, kV2 + 1, kT + 1, D::kReplace},
      {"existing without version: no time looked at", rpDefault, vt, std::nullopt, kT + 1,
       D::kReplace},
      {"older existing version replaced", rpDefault, v, kV2 - 1, std::nullopt, D::kReplace},
      {"newer existing version: ask", rpDefault, v, kV2 + 1, std::nullopt, D::kAskKeep},
      {"newer existing version, quiet mode keeps", rpKeepNewerQuietly, v, kV2 + 1, std::nullopt,
       D::kKeep},
      {"high half decides before the low half", rpDefault, v, (std::uint64_t{1} << 32) | 0xFFFFFFFF,
       std::nullopt, D::kReplace},
      {"halves compare unsigned", rpDefault, v, std::uint64_t{0x80000000} << 32, std::nullopt,
       D::kAskKeep},
      {"equal versions without tie rule keep", rpDefault, v, kV2, kT - 1, D::kKeep},
      {"equal versions, equal times keep", rpDefault, vt, kV2, kT, D::kKeep},
      {"equal versions, existing earlier replaced", rpDefault, vt, kV2, kT - 1, D::kReplace},
      {"equal versions, existing later: ask", rpDefault, vt, kV2, kT + 1, D::kAskKeep},
      {"equal versions, existing later, quiet mode keeps", rpKeepNewerQuietly, vt, kV2, kT + 1,
       D::kKeep},
      {"equal versions, unknown time replaced", rpDefault, vt, kV2, std::nullopt, D::kReplace},
  };
  for (const Case& c : cases) {
    const TExistingFile existing{c.existingVersion, c.existingTime};
    EXPECT_EQ(DecideReplace(Item(c.mode, c.versionFlags), existing), c.expected) << c.what;
  }
}

// The time matters only if the mode compares versions, the versions are equal and vfTimeOnTie is
// set. Each false case breaks one of these conditions: a newer file, no tie flag, and the mode
// that ignores versions.
TEST(ReplaceRuleTest, AsksForTheTimeOnlyOnATieThatTimesBreak) {
  EXPECT_TRUE(ReplaceNeedsWriteTime(Item(rpDefault, vfHasVersion | vfTimeOnTie), kV2));
  EXPECT_TRUE(ReplaceNeedsWriteTime(Item(rpKeepNewerQuietly, vfHasVersion | vfTimeOnTie), kV2));
  EXPECT_FALSE(ReplaceNeedsWriteTime(Item(rpDefault, vfHasVersion | vfTimeOnTie), kV2 + 1));
  EXPECT_FALSE(ReplaceNeedsWriteTime(Item(rpDefault, vfHasVersion), kV2));
  EXPECT_FALSE(ReplaceNeedsWriteTime(Item(rpIgnoreVersion, vfHasVersion | vfTimeOnTie), kV2));
}

}  // namespace
}  // namespace qz
