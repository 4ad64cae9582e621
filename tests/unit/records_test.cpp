/*
 * Checks that the fixed-size setup records can be read and written without running past their
 * fields. The tests fill raw fields with extreme content, such as lengths beyond the capacity,
 * arrays with no closing zero and unused flag bits, then read them back through the accessors.
 * Most start from ZeroRecord, so any byte not set by the test is zero. The last tests cover the
 * tables that turn flags and enumeration values into names.
 */
#include "core/format/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qz {
namespace {

// Comparing the pointers themselves would compare addresses; as strings the names compare by their
// text.
std::vector<std::string> Names(const std::vector<const char*>& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

TEST(ShortStringTest, LengthByteDecides) {
  auto dir = ZeroRecord<TDirItem>();
  std::memset(dir.Path.Chars, 'x', sizeof dir.Path.Chars);
  dir.Path.Length = 0;
  EXPECT_EQ(dir.Path.View(), "");  // bytes after the length are ignored
  dir.Path.Length = 3;
  // The length may claim 200, but the view stops at the capacity of 47.
  EXPECT_EQ(dir.Path.View(), "xxx");
  // A damaged length never reaches into DirFlags.
  dir.Path.Length = 200;
  dir.DirFlags = 'F';
  EXPECT_EQ(dir.Path.View().size(), 47u);
}

TEST(ShortStringTest, AssignCutsToCapacity) {
  auto dir = ZeroRecord<TDirItem>();
  dir.DirFlags = dfKeep;
  dir.Path.Assign(std::string(60, 'p'));
  EXPECT_EQ(dir.Path.Length, 47);
  EXPECT_EQ(dir.Path.Str(), std::string(47, 'p'));
  EXPECT_EQ(dir.DirFlags, dfKeep);
  // In UTF-8 this text would take six bytes, so the 4 also pins the character set the literals are
  // compiled in.
  dir.Path.Assign("中文");  // GBK: two bytes per character
  EXPECT_EQ(dir.Path.Length, 4);
}

TEST(RegItemTest, TextArraysEndAtZeroOrAtTheirSize) {
  auto reg = ZeroRecord<TRegItem>();
  reg.SubKey.Assign("Software\\X");
  EXPECT_EQ(reg.SubKey.View(), "Software\\X");
  // A full array has no closing zero. The letters put into ValueName and ValueKind would lengthen
  // the text if a read ran on into them.
  std::memset(reg.SubKey.Chars, 'k', sizeof reg.SubKey.Chars);
  reg.ValueName.Chars[0] = 'n';
  EXPECT_EQ(reg.SubKey.View(), std::string(128, 'k'));
  EXPECT_EQ(reg.ValueName.View(), "n");
  std::memset(reg.ValueData, 's', sizeof reg.ValueData);
  reg.ValueKind = 'K';
  EXPECT_EQ(reg.ValueString(), std::string(256, 's'));
}

TEST(RegItemTest, ValueDataByKind) {
  auto reg = ZeroRecord<TRegItem>();
  reg.SetValueNumber(0x11223344u);
  // The lowest byte comes first.
  EXPECT_EQ(reg.ValueData[0], 0x44);
  EXPECT_EQ(reg.ValueNumber(), 0x11223344u);

  reg.SetValueBinary("");
  ASSERT_TRUE(reg.ValueBinary().has_value());
  EXPECT_EQ(reg.ValueBinary()->size(), 0u);  // an empty REG_BINARY value

  // The explicit length is needed because the text begins with a zero byte and would otherwise be
  // empty.
  reg.SetValueBinary(std::string("\x00\x01", 2));
  EXPECT_EQ(*reg.ValueBinary(), std::string("\x00\x01", 2));
  EXPECT_EQ(reg.ValueData[4], 0);
  EXPECT_EQ(reg.ValueData[5], 1);

  // The first four bytes hold the count and the data follows. In 256 bytes that leaves 256 - 4 =
  // 252, the largest count accepted.
  reg.ValueData[0] = 252;
  EXPECT_EQ(reg.ValueBinary()->size(), 252u);
  reg.ValueData[0] = 253;  // more than the record holds
  EXPECT_FALSE(reg.ValueBinary().has_value());
}

TEST(HeaderTest, UnusedOptionBitsAreNoOptions) {
  auto h = ZeroRecord<TInfoHeader>();
  h.Options = 0x0001 | 0x0100 | 0xF800;  // bits 0, 8, 11-15
  for (const TFlagName& option : kHeaderOptionNames) {
    EXPECT_FALSE(h.Options & option.Mask) << option.Name;
  }
  EXPECT_TRUE(FlagNames(h.Options, kHeaderOptionNames).empty());
  EXPECT_FALSE(h.HasOption(hoUninstallSupport));

  h.SetOption(hoReplaceUninstallEntries, true);
  h.SetOption(hoUninstallSupport, true);
  // Setting options keeps the unused bits: 0xF9 from the assignment above plus 0x04 gives 0xFD.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&h)[433], 0x04 | 0x01 | 0xF8);
  EXPECT_EQ(Names(FlagNames(h.Options, kHeaderOptionNames)),
            (std::vector<std::string>{"hoUninstallSupport", "hoReplaceUninstallEntries"}));
}

TEST(NamesTest, FlagsAndEnumerations) {
  EXPECT_EQ(Names(FlagNames(ffDeferIfBusy | ffUninstallData, kFileFlagNames)),
            (std::vector<std::string>{"ffDeferIfBusy", "ffUninstallData"}));
  // The bits of 0xFC that have no name are left out of the list without an error.
  EXPECT_EQ(Names(FlagNames(0xFC | rgRemoveKeyTree, kRegFlagNames)),
            (std::vector<std::string>{"rgClearDefault", "rgRemoveKeyTree"}));
  EXPECT_STREQ(ReplaceModeName(rpIfMissing), "rpIfMissing");
  // An unknown value gives a null pointer, so callers must test the result before using it as
  // text.
  EXPECT_EQ(ReplaceModeName(4), nullptr);
  EXPECT_STREQ(ValueKindName(vkBinary), "vkBinary");
  EXPECT_EQ(ValueKindName(5), nullptr);
}

}  // namespace
}  // namespace qz
