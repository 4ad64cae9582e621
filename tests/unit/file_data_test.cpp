#include "core/format/file_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "sample_setup.h"

namespace qz {
namespace {

using testing::MemoryDisks;

struct Written {
  MemoryDisks disks;
  std::vector<TFileItem> items;
  std::vector<TFileDataItem> data;
};

void WriteFiles(Written& w, const std::vector<std::string>& contents, std::uint32_t limit) {
  TFileDataWriter writer(w.disks, limit);
  for (const std::string& c : contents) {
    auto item = ZeroRecord<TFileItem>();
    MemorySource source(c);
    w.data.push_back(writer.AddFile(source, item));
    w.items.push_back(item);
  }
  writer.Finish();
}

std::string Copy(const TFileDataSource& source, const TFileItem& item, const TFileDataItem& data,
                 std::size_t* readBytes = nullptr) {
  MemorySink sink;
  CopyFileData(source, item, data, sink, [&](std::size_t n) {
    if (readBytes) {
      *readBytes += n;
    }
  });
  return sink.Bytes();
}

TEST(FileDataTest, PiecesSpanThreeSmallDisks) {
  Written w;
  const auto contents = testing::SampleFileContents();
  WriteFiles(w, contents, 400);
  ASSERT_EQ(w.disks.Files().size(), 3u);
  for (const auto& [n, disk] : w.disks.Files()) {
    SCOPED_TRACE(n);
    EXPECT_LE(disk.size(), 400u);
    EXPECT_EQ(disk.substr(0, 8), std::string("idska32\x1A"));
    std::uint32_t size;
    std::memcpy(&size, &disk[8], 4);
    EXPECT_EQ(size, disk.size());
  }
  bool spanned = false;
  TFileDataSource source(w.disks);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    spanned |= w.data[i].LastDisk > w.data[i].FirstDisk;
    EXPECT_EQ(+w.items[i].UnpackedSize, contents[i].size());
    std::size_t readBytes = 0;
    EXPECT_EQ(Copy(source, w.items[i], w.data[i], &readBytes), contents[i]);
    EXPECT_EQ(readBytes, +w.items[i].StoredSize);
  }
  EXPECT_TRUE(spanned);
}

TEST(FileDataTest, PieceEndingAtTheEndOfADiskNeedsNoNextDisk) {
  Written probe;
  WriteFiles(probe, {"exactly fitting"}, 0);
  const std::uint32_t fit = 12 + 4 + probe.items[0].StoredSize;
  Written w;
  WriteFiles(w, {"exactly fitting"}, fit);
  ASSERT_EQ(w.disks.Files().size(), 1u);
  EXPECT_EQ(w.disks.Files()[1].size(), +fit);
  EXPECT_EQ(+w.data[0].LastDisk, 1);
  TFileDataSource source(w.disks);  // there is no disk 2 to open
  EXPECT_EQ(Copy(source, w.items[0], w.data[0]), "exactly fitting");
}

TEST(FileDataTest, SingleFileLayout) {
  MemorySink file;
  file.Write("LOADER+INFO", 11);
  const auto contents = testing::SampleFileContents();
  std::vector<TFileItem> items;
  std::vector<TFileDataItem> data;
  TFileDataWriter writer(file);
  for (const std::string& c : contents) {
    auto item = ZeroRecord<TFileItem>();
    MemorySource source(c);
    data.push_back(writer.AddFile(source, item));
    items.push_back(item);
  }
  writer.Finish();
  EXPECT_EQ(+data[0].DataOffset, 0);
  EXPECT_EQ(file.Bytes().substr(11, 4), std::string("zlb\x1A"));
  MemorySource whole(file.Bytes());
  TFileDataSource source(whole, 11);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(Copy(source, items[i], data[i]), contents[i]);
  }
  // The single file has no next disk to continue on.
  MemorySource cut(std::string_view(file.Bytes()).substr(0, 11 + 4 + items[0].StoredSize - 1));
  TFileDataSource cutSource(cut, 11);
  EXPECT_THROW(Copy(cutSource, items[0], data[0]), ESourceDamaged);
}

TEST(FileDataTest, DamageIsReportedAsSourceDamaged) {
  struct Case {
    const char* name;
    void (*change)(Written&);
  };
  // File 1 (900 bytes of noise) starts on disk 1 and ends on disk 3.
  const Case cases[] = {
      {"disk size field differs from the real size",
       [](Written& w) { w.disks.Files()[2].resize(w.disks.Files()[2].size() - 1); }},
      {"disk signature", [](Written& w) { w.disks.Files()[1][0] = 'I'; }},
      {"data marker", [](Written& w) { w.disks.Files()[1][w.data[1].DataOffset] = 'Z'; }},
      {"stream byte flipped",
       [](Written& w) { w.disks.Files()[1][w.data[1].DataOffset + 40] ^= 0x10; }},
      {"one byte more than UnpackedSize", [](Written& w) { --w.items[1].UnpackedSize; }},
      {"one byte less than UnpackedSize", [](Written& w) { ++w.items[1].UnpackedSize; }},
      {"checksum", [](Written& w) { ++w.items[1].Checksum; }},
      {"data end early on the last disk", [](Written& w) { w.data[1].LastDisk = 2; }},
      {"StoredSize longer than the stream", [](Written& w) { ++w.items[1].StoredSize; }},
      {"StoredSize shorter than the stream", [](Written& w) { --w.items[1].StoredSize; }},
      {"negative DataOffset", [](Written& w) { w.data[1].DataOffset = -4; }},
      {"DataOffset inside the disk header", [](Written& w) { w.data[1].DataOffset = 8; }},
      {"DataOffset behind the end", [](Written& w) { w.data[1].DataOffset = 0x7FFFFFF0; }},
      {"LastDisk before FirstDisk", [](Written& w) { w.data[1].LastDisk = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w;
    WriteFiles(w, testing::SampleFileContents(), 400);
    ASSERT_EQ(+w.data[1].FirstDisk, 1);
    ASSERT_EQ(+w.data[1].LastDisk, 3);
    c.change(w);
    TFileDataSource source(w.disks);
    EXPECT_THROW(Copy(source, w.items[1], w.data[1]), ESourceDamaged);
  }
  EXPECT_STREQ(ESourceDamaged().what(), "源文件已破损");
}

TEST(FileDataTest, MissingDiskPassesTheOpenersError) {
  Written w;
  WriteFiles(w, testing::SampleFileContents(), 400);
  w.disks.Files().erase(2);
  TFileDataSource source(w.disks);
  EXPECT_THROW(Copy(source, w.items[1], w.data[1]), EInOutError);
}

TEST(FileDataTest, WriterRefusesDisksTooSmallForAPiece) {
  MemoryDisks disks;
  EXPECT_THROW(TFileDataWriter(disks, 16), Exception);
  TFileDataWriter writer(disks, 17);  // header, marker and one byte per disk
  auto item = ZeroRecord<TFileItem>();
  MemorySource source("x");
  const TFileDataItem data = writer.AddFile(source, item);
  writer.Finish();
  EXPECT_GT(+data.LastDisk, data.FirstDisk);
  for (const auto& [n, disk] : disks.Files()) {
    EXPECT_EQ(disk.size(), n < data.LastDisk ? 17u : disk.size()) << n;
  }
  TFileDataSource reader(disks);
  EXPECT_EQ(Copy(reader, item, data), "x");
}

}  // namespace
}  // namespace qz
