/*
 * Writes the sample setup into memory with WriteSetupInfo, reads it back with LoadSetupInfo and
 * compares the two. Sample makes the input and Write turns it into bytes. BlockSizes walks those
 * bytes without the loader, so the layout is checked apart from it, while WithHeader patches a
 * written header to reach states that the writer does not produce, since it takes the counts and
 * text sizes from the lists. The last test leaves files aside and checks ComputeIconsToCreate on
 * setups put together by hand.
 */
#include "core/format/setup_info.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/inflate.h"
#include "sample_setup.h"

namespace qz {
namespace {

// Compares the raw bytes, so T must be a plain record without pointers or indeterminate padding.
// The test for empty keeps memcmp from getting the null pointer that data() may return for an
// empty vector.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Only the records leave this function; the disk contents go away with `disks`, which is declared
// before the writer and so outlives it.
TSetupInfo Sample() {
  testing::MemoryDisks disks;
  TFileDataWriter writer(disks, 0);
  TSetupInfo info = testing::MakeSampleSetup(writer);
  writer.Finish();
  return info;
}

std::string Write(const TSetupInfo& info, bool compress) {
  MemorySink sink;
  WriteSetupInfo(sink, info, compress);
  return sink.Bytes();
}

// Data sizes of the checked blocks behind the signature, in file order.
std::vector<std::int32_t> BlockSizes(const std::string& file) {
  std::vector<std::int32_t> sizes;
  // The first block begins behind the 8-byte signature.
  std::size_t pos = 8;
  // Each block has a 16-byte head: checksum at 0, stored size at 4, data size at 8. Fewer than 16
  // bytes left means no further block.
  while (pos + 16 <= file.size()) {
    std::int32_t stored, size;
    std::memcpy(&stored, &file[pos + 4], 4);
    std::memcpy(&size, &file[pos + 8], 4);
    sizes.push_back(size);
    // A stored size of -1 marks data kept uncompressed, whose length in the file is then the data
    // size. An uncompressed header of 434 bytes moves pos from 8 to 8 + 16 + 434 = 458.
    pos += 16 + static_cast<std::size_t>(stored == -1 ? size : stored);
  }
  return sizes;
}

TEST(SetupInfoTest, RoundTripEveryRecordKind) {
  const TSetupInfo info = Sample();
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    const std::string file = Write(info, compress) + "trailing bytes are not read";
    MemorySource source(file);
    const TSetupInfo loaded = LoadSetupInfo(source);
    // The writer takes the counts and text sizes from the lists and texts.
    const TInfoHeader& h = loaded.Header;
    // The first comparison stops in front of DirItemCount and the second takes 10 bytes from
    // MinWinMajor on, because the counts and text sizes in info.Header need not be the written
    // ones. They are checked one by one below.
    EXPECT_EQ(std::memcmp(&h, &info.Header, offsetof(TInfoHeader, DirItemCount)), 0);
    EXPECT_EQ(std::memcmp(&h.MinWinMajor, &info.Header.MinWinMajor, 10), 0);
    // The unary plus makes a copy of the field. The header is packed, and EXPECT_EQ would
    // otherwise bind a reference to a member that may be unaligned.
    EXPECT_EQ(+h.DirItemCount, 2);
    EXPECT_EQ(+h.FileItemCount, 4);
    EXPECT_EQ(+h.IconItemCount, 1);
    EXPECT_EQ(+h.IniItemCount, 1);
    EXPECT_EQ(+h.RegItemCount, 5);
    EXPECT_EQ(+h.UninstallDeleteItemCount, 1);
    EXPECT_EQ(+h.RunItemCount, 1);
    EXPECT_EQ(+h.LicenseTextSize, static_cast<std::int32_t>(info.LicenseText->size()));
    EXPECT_EQ(+h.InfoBeforeTextSize, 0);
    EXPECT_EQ(+h.InfoAfterTextSize, 5);
    EXPECT_EQ(loaded.LicenseText, info.LicenseText);
    EXPECT_FALSE(loaded.InfoBeforeText.has_value());
    EXPECT_EQ(loaded.InfoAfterText, info.InfoAfterText);
    EXPECT_TRUE(SameBytes(loaded.DirItems, info.DirItems));
    EXPECT_TRUE(SameBytes(loaded.FileItems, info.FileItems));
    EXPECT_TRUE(SameBytes(loaded.FileDataItems, info.FileDataItems));
    EXPECT_TRUE(SameBytes(loaded.IconItems, info.IconItems));
    EXPECT_TRUE(SameBytes(loaded.IniItems, info.IniItems));
    EXPECT_TRUE(SameBytes(loaded.RegItems, info.RegItems));
    EXPECT_TRUE(SameBytes(loaded.UninstallDeleteItems, info.UninstallDeleteItems));
    EXPECT_TRUE(SameBytes(loaded.RunItems, info.RunItems));
    EXPECT_EQ(loaded.TotalFileBytes, 16u + 900u + 5000u);
  }
}

TEST(SetupInfoTest, BlockOrder) {
  TSetupInfo info = Sample();
  // With two of the texts gone, the one left must follow the header directly, without empty blocks
  // for the missing ones.
  info.LicenseText.reset();
  info.InfoBeforeText = "before";
  info.InfoAfterText.reset();
  info.FileItems.resize(3);
  info.FileDataItems.resize(3);
  // Header, then info-before directly, then 2 dirs, 3 files, 3 data items,
  // 1 icon, 1 INI, 5 registry, 1 uninstall-delete and 1 run item.
  const std::vector<std::int32_t> expected = {434, 6,   49,  49,  95,  95,  95,  12, 12, 12,
                                              356, 289, 438, 438, 438, 438, 438, 64, 193};
  EXPECT_EQ(BlockSizes(Write(info, false)), expected);
  // The compressed form is checked through the loader only, as `expected` was compared with the
  // uncompressed file.
  const std::string compressed = Write(info, true);
  MemorySource source(compressed);
  const TSetupInfo loaded = LoadSetupInfo(source);
  EXPECT_EQ(loaded.InfoBeforeText, "before");
  EXPECT_EQ(loaded.FileDataItems.size(), 3u);
}

TEST(SetupInfoTest, NoFileItemsReadNoDataItems) {
  TSetupInfo info = Sample();
  info.FileItems.clear();
  info.FileDataItems.clear();
  const std::string file = Write(info, false);
  // The header, the sample's two texts and its two directories take the indexes 0 to 4.
  EXPECT_EQ(BlockSizes(file)[5], 356);  // the icon follows the directories
  MemorySource source(file);
  EXPECT_TRUE(LoadSetupInfo(source).FileDataItems.empty());
}

// Changes one field of the written header and fixes the block's checksums,
// as a builder with a bug would.
std::string WithHeader(const TSetupInfo& info, void (*change)(TInfoHeader&)) {
  TInfoHeader h = info.Header;
  TSetupInfo copy = info;
  MemorySink sink;
  WriteSetupInfo(sink, copy, false);
  std::string file = sink.Bytes();
  // The header's data begin at 24, behind the signature and the block's head. Copying it out as a
  // record works only because the file was written uncompressed.
  std::memcpy(&h, &file[8 + 16], sizeof h);
  change(h);
  MemorySink block;
  WriteCheckedBlock(block, &h, sizeof h, false);
  // The new block is uncompressed too and so has the old one's length, 16 + 434 bytes. The blocks
  // behind it keep their places.
  file.replace(8, block.Bytes().size(), block.Bytes());
  return file;
}

TEST(SetupInfoTest, DamagedFiles) {
  const TSetupInfo info = Sample();
  const std::string good = Write(info, true);
  std::string badSignature = good;
  // Byte 7 is the last one before the first block, so every checksum in the file still holds and
  // only the signature can be refused.
  badSignature[7] = 0;
  {
    MemorySource source(badSignature);
    EXPECT_THROW(LoadSetupInfo(source), EFormatError);
  }
  // The licence block stands where a directory is due.
  const std::string textSizeWrong = WithHeader(info, [](TInfoHeader& h) { h.LicenseTextSize = 0; });
  const std::string negativeText =
      WithHeader(info, [](TInfoHeader& h) { h.InfoBeforeTextSize = -5; });
  // The patched headers pass their checksum, so the error comes from the sizes they announce.
  for (const std::string* file : {&textSizeWrong, &negativeText}) {
    MemorySource source(*file);
    EXPECT_THROW(LoadSetupInfo(source), EZlibDataError);
  }
  // A 2 GB licence announced in a file of 1 KB.
  const std::string huge = WithHeader(info, [](TInfoHeader& h) { h.LicenseTextSize = 0x7FFFFFFF; });
  MemorySource source(huge);
  EXPECT_THROW(LoadSetupInfo(source), EZlibDataError);
  // One missing byte leaves the last block incomplete, which is a read error and not a data error.
  MemorySource truncated(std::string_view(good).substr(0, good.size() - 1));
  EXPECT_THROW(LoadSetupInfo(truncated), EInOutError);
}

TEST(SetupInfoTest, HugeLicenceInASmallFileEndsCleanly) {
  // Header and licence block both announce 2 GB; the file holds 1 KB.
  std::string file = WithHeader(Sample(), [](TInfoHeader& h) { h.LicenseTextSize = 0x7FFFFFFF; });
  // Keeps the signature and the header block, 458 bytes, and drops everything behind them.
  file.resize(8 + 16 + sizeof(TInfoHeader));
  std::string block(16, '\0');
  const std::int32_t stored = -1;
  const std::int32_t size = 0x7FFFFFFF;
  std::memcpy(&block[4], &stored, 4);
  std::memcpy(&block[8], &size, 4);
  // The checksum covers the 12 bytes of the block's head behind itself and must be right, or the
  // sizes would not be believed.
  const auto checksum =
      static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(&block[4]), 12));
  std::memcpy(&block[0], &checksum, 4);
  // 1024 - 458 - 16 leaves 550 bytes of filler, far fewer than announced, so reading must run into
  // the end of the file.
  file += block + std::string(1024 - file.size() - 16, 'x');
  MemorySource source(file);
  EXPECT_THROW(LoadSetupInfo(source), EInOutError);
}

TEST(SetupInfoTest, NegativeCountsReadNothing) {
  TSetupInfo info = Sample();
  // The counts are changed after writing because the writer would replace them. The blocks of the
  // dropped records stay in the file unread.
  const std::string file = WithHeader(info, [](TInfoHeader& h) {
    h.DirItemCount = -1;
    h.FileItemCount = 0;
    h.IconItemCount = 0;
    h.IniItemCount = 0;
    h.RegItemCount = 0;
    h.UninstallDeleteItemCount = 0;
    h.RunItemCount = -100;
  });
  MemorySource source(file);
  const TSetupInfo loaded = LoadSetupInfo(source);
  EXPECT_TRUE(loaded.DirItems.empty());
  EXPECT_TRUE(loaded.RunItems.empty());
  EXPECT_EQ(loaded.TotalFileBytes, 0u);
}

TEST(SetupInfoTest, IconsToCreate) {
  struct Case {
    bool icons;
    bool uninstall;
    bool iconAlways;
    unsigned winMajor;
    bool expected;
  };
  // An icon item is enough by itself. Without one, uninstall support is required, together with
  // either the always option or a Windows major version below 4: the last case is true for 3, the
  // one before it false for 4.
  const Case cases[] = {
      {true, false, false, 4, true},  {false, false, true, 3, false}, {false, true, true, 4, true},
      {false, true, false, 4, false}, {false, true, false, 3, true},
  };
  for (const Case& c : cases) {
    TSetupInfo info;
    info.Header = ZeroRecord<TInfoHeader>();
    info.Header.Options = 0x0001 | 0x0100 | 0xF800;  // unused bits change nothing
    if (c.icons) {
      info.IconItems.push_back(ZeroRecord<TIconItem>());
    }
    info.Header.SetOption(hoUninstallSupport, c.uninstall);
    info.Header.SetOption(hoUninstallIconAlways, c.iconAlways);
    EXPECT_EQ(ComputeIconsToCreate(info, c.winMajor), c.expected)
        << c.icons << c.uninstall << c.iconAlways << c.winMajor;
  }
}

}  // namespace
}  // namespace qz
