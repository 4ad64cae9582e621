// The version of PE files, read from hand-made images: both image formats,
// and damage anywhere on the way to VS_FIXEDFILEINFO giving no version
// rather than a crash or an exception.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder_fixtures.h"
#include "core/format/stream.h"
#include "core/pe_version.h"

namespace qz {
namespace {

using testing::MakePeImage;
using testing::PeLayout;
using testing::Put16;
using testing::Put32;

std::optional<TPeVersion> VersionOf(const std::string& bytes) {
  MemorySource source(bytes);
  return ReadPeVersion(source);
}

TEST(PeVersionTest, ReadsTheFileVersionOfBothImageFormats) {
  for (const bool pe32plus : {false, true}) {
    const auto version = VersionOf(MakePeImage(pe32plus, 0x00050001, 0x000A0BCD));
    ASSERT_TRUE(version.has_value()) << "PE32+: " << pe32plus;
    EXPECT_EQ(version->VersionMS, 0x00050001u);
    EXPECT_EQ(version->VersionLS, 0x000A0BCDu);
  }
}

TEST(PeVersionTest, TakesTheVersionEntryAmongOtherResourceTypes) {
  // Two type entries: RT_ICON (3) first, pointing nowhere useful, then
  // RT_VERSION.  The root directory is widened into the free bytes at +0x18
  // of the name level, so that level moves to the end of the section.
  std::string image = MakePeImage(false, 0x00010000, 0);
  const std::size_t r = PeLayout::kResources;
  const std::string nameLevel = image.substr(r + 0x18, 0x30);  // name and language levels
  Put16(image, r + 14, 2);
  Put32(image, r + 16, 3);
  Put32(image, r + 20, 0x80000000u | 0x100);
  Put32(image, r + 24, 16);
  Put32(image, r + 28, 0x80000000u | 0x100);
  image.replace(r + 0x100, nameLevel.size(), nameLevel);
  // The copied name level points to the language level at its new place.
  Put32(image, r + 0x100 + 20, 0x80000000u | 0x118);
  // The section must cover the moved directories.
  const std::size_t s = PeLayout::SectionHeader(false);
  Put32(image, s + 8, 0x200);
  Put32(image, PeLayout::kOptionalHeader + 92 + 4 + 16 + 4, 0x200);
  const auto version = VersionOf(image);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->VersionMS, 0x00010000u);
}

struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
};

TEST(PeVersionTest, DamagedOrMissingPartsGiveNoVersion) {
  const std::size_t s = PeLayout::SectionHeader(false);
  const std::size_t directories = PeLayout::kOptionalHeader + 96;
  const Damage cases[] = {
      {"not an image", [](std::string& b) { b = "just a text file"; }},
      {"empty file", [](std::string& b) { b.clear(); }},
      {"no PE signature", [](std::string& b) { b[PeLayout::kPeHeader] = 'X'; }},
      {"e_lfanew behind the end", [](std::string& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
      {"unknown optional header magic",
       [](std::string& b) { Put16(b, PeLayout::kOptionalHeader, 0x107); }},
      {"optional header too small for the resource entry",
       [](std::string& b) { Put16(b, PeLayout::kPeHeader + 20, 100); }},
      {"only two data directories", [=](std::string& b) { Put32(b, directories - 4, 2); }},
      {"no resource directory", [=](std::string& b) { Put32(b, directories + 16, 0); }},
      {"resource RVA outside every section",
       [=](std::string& b) { Put32(b, directories + 16, 0x9000); }},
      {"section raw data behind the end", [=](std::string& b) { Put32(b, s + 20, 0x7FFFFF00); }},
      {"no RT_VERSION entry", [](std::string& b) { Put32(b, PeLayout::kTypeEntry, 3); }},
      {"type entry is a leaf", [](std::string& b) { Put32(b, PeLayout::kTypeEntry + 4, 0x48); }},
      {"subdirectory offset behind the section",
       [](std::string& b) { Put32(b, PeLayout::kTypeEntry + 4, 0x80000000u | 0xFFF0); }},
      {"huge entry count and no RT_VERSION entry",
       [](std::string& b) {
         Put16(b, PeLayout::kResources + 12, 0xFFFF);
         Put32(b, PeLayout::kTypeEntry, 3);
       }},
      {"data entry RVA outside the section",
       [](std::string& b) { Put32(b, PeLayout::kDataEntry, 0x7FFF0000); }},
      {"data entry too small", [](std::string& b) { Put32(b, PeLayout::kDataEntry + 4, 40); }},
      {"wrong key", [](std::string& b) { b[PeLayout::kVersionInfo + 6] = 'X'; }},
      {"value too short for VS_FIXEDFILEINFO",
       [](std::string& b) { Put16(b, PeLayout::kVersionInfo + 2, 20); }},
      {"wrong signature", [](std::string& b) { Put32(b, PeLayout::kFixedInfo, 0xFEEF04BC); }},
  };
  ASSERT_TRUE(VersionOf(MakePeImage(false, 1, 2)).has_value());
  for (const Damage& d : cases) {
    std::string image = MakePeImage(false, 1, 2);
    d.apply(image);
    EXPECT_FALSE(VersionOf(image).has_value()) << d.name;
  }
}

TEST(PeVersionTest, EveryTruncationGivesNoVersion) {
  const std::string image = MakePeImage(true, 1, 2);
  // Everything up to the end of VS_FIXEDFILEINFO's file version is needed.
  const std::size_t needed = PeLayout::kFixedInfo + 52;
  for (std::size_t size = 0; size < needed; ++size) {
    EXPECT_FALSE(VersionOf(image.substr(0, size)).has_value()) << "cut at " << size;
  }
}

}  // namespace
}  // namespace qz
