// Compressed files laid out as pieces on the disk files: the same bytes as
// the core's own writer, pieces that cross disk boundaries (and one that
// ends exactly at a disk's end), read back through CopyFileData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/piece_writer.h"
#include "sample_setup.h"

namespace qz {
namespace {

using testing::MemoryDisks;

// Hands out its bytes a few at a time, unlike a file.
class TrickleSource : public ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min({count, bytes_.size() - pos_, std::size_t{7}});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TCompressedFile Compress(const std::string& contents, int level) {
  MemorySource source(contents);
  return CompressFileData(source, level);
}

std::string ReadBack(MemoryDisks& disks, const TFileItem& item, const TFileDataItem& data) {
  TFileDataSource source(disks);
  MemorySink sink;
  CopyFileData(source, item, data, sink);
  return sink.Bytes();
}

TEST(PieceWriterTest, WritesTheBytesOfTheCoreWriterAtLevelNine) {
  // The sample's contents (with a file above the 32000-byte input chunk)
  // on 400-byte disks.
  std::vector<std::string> contents = testing::SampleFileContents();
  contents.push_back(Pattern(70000, 3).substr(0, 35000) + std::string(35000, 'a'));
  MemoryDisks expected;
  MemoryDisks actual;
  {
    TFileDataWriter core(expected, 400);
    TPieceWriter pieces(actual, 400);
    for (const std::string& c : contents) {
      auto a = ZeroRecord<TFileItem>();
      auto b = ZeroRecord<TFileItem>();
      MemorySource source(c);
      const TFileDataItem da = core.AddFile(source, a);
      const TFileDataItem db = pieces.AddPiece(Compress(c, 9), b);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
      EXPECT_EQ(std::memcmp(&da, &db, sizeof da), 0);
    }
    core.Finish();
    pieces.Finish();
  }
  EXPECT_EQ(actual.Files(), expected.Files());
}

TEST(PieceWriterTest, StreamDependsOnlyOnBytesAndLevel) {
  const std::string contents = Pattern(100000, 1) + std::string(50000, 'x');
  for (const int level : {0, 1, 6, 9}) {
    TrickleSource trickle(contents);
    const TCompressedFile a = CompressFileData(trickle, level);
    const TCompressedFile b = Compress(contents, level);
    EXPECT_EQ(a.Stream, b.Stream) << "level " << level;
    EXPECT_EQ(a.UnpackedSize, contents.size());
    EXPECT_EQ(a.Checksum, b.Checksum);
  }
  EXPECT_LT(Compress(contents, 9).Stream.size(), Compress(contents, 0).Stream.size());
  EXPECT_THROW(Compress(contents, 10), Exception);
}

TEST(PieceWriterTest, PiecesCrossDiskBoundariesAndOneEndsExactlyAtADisksEnd) {
  constexpr std::uint32_t kLimit = 100;
  const TCompressedFile big = Compress(Pattern(300, 7), 9);  // incompressible: spans disks
  const TCompressedFile small = Compress("hello", 9);
  MemoryDisks disks;
  TPieceWriter writer(disks, kLimit);
  std::vector<std::pair<TFileItem, TFileDataItem>> written;
  std::vector<std::string> originals;
  auto add = [&](const std::string& contents, const TCompressedFile& data) {
    auto item = ZeroRecord<TFileItem>();
    const TFileDataItem d = writer.AddPiece(data, item);
    written.emplace_back(item, d);
    originals.push_back(contents);
    return d;
  };
  const TFileDataItem first = add(Pattern(300, 7), big);
  EXPECT_EQ(+first.FirstDisk, 1);
  EXPECT_GT(+first.LastDisk, +first.FirstDisk);
  // Find stored (level 0) contents whose piece takes exactly the room left
  // on the current disk plus one whole disk.  A disk with no room for the
  // marker and one byte is left for the next one.
  const std::uint64_t used = 4 + big.Stream.size();  // marker + stream from offset 12 of disk 1
  const std::uint64_t perDisk = kLimit - kDiskHeaderSize;
  const std::uint64_t offset = used % perDisk;
  const std::uint64_t roomLeft = (offset == 0 || perDisk - offset < 5) ? perDisk : perDisk - offset;
  bool exact = false;
  for (std::size_t size = 1; size < 400 && !exact; ++size) {
    const std::string contents = Pattern(size, 11);
    const TCompressedFile data = Compress(contents, 0);
    if (4 + data.Stream.size() == roomLeft + perDisk) {
      const TFileDataItem d = add(contents, data);
      EXPECT_EQ(+d.LastDisk, d.FirstDisk + 1);
      EXPECT_EQ(disks.Files().count(d.LastDisk + 1), 0u) << "no disk opened for nothing";
      exact = true;
    }
  }
  ASSERT_TRUE(exact);
  const TFileDataItem after = add("hello", small);
  EXPECT_EQ(+after.DataOffset, static_cast<std::int32_t>(kDiskHeaderSize));
  EXPECT_EQ(+after.FirstDisk, written[1].second.LastDisk + 1);
  writer.Finish();

  for (const auto& [n, bytes] : disks.Files()) {
    EXPECT_LE(bytes.size(), kLimit) << "SETUP." << n;
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + 8, 4);
    EXPECT_EQ(size, bytes.size()) << "SETUP." << n;
  }
  EXPECT_EQ(disks.Files()[+written[1].second.LastDisk].size(), kLimit);
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(ReadBack(disks, written[i].first, written[i].second), originals[i]) << i;
  }
}

TEST(PieceWriterTest, RefusesDiskSizesOutsideTheFormat) {
  MemoryDisks disks;
  EXPECT_THROW(TPieceWriter(disks, 16), Exception);           // no room for marker and one byte
  EXPECT_THROW(TPieceWriter(disks, 0x80000000u), Exception);  // offsets are signed 32-bit
  EXPECT_NO_THROW(TPieceWriter(disks, 17));
  EXPECT_NO_THROW(TPieceWriter(disks, 0x7FFFFFFFu));
}

}  // namespace
}  // namespace qz
