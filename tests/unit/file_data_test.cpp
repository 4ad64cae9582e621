/*
 * Writes compressed files as pieces onto in-memory disks, or behind other bytes in a single file,
 * and reads them back through CopyFileData. A piece is a 4-byte marker and a zlib stream; it may
 * continue over several disks, which begin with a 12-byte header. The writer fills a TFileItem
 * with sizes and checksum and returns a TFileDataItem with the place, and the reader needs both
 * records of the same piece. Finish comes before pieces are read back. Further tests cover damage,
 * size limits, equal output from the different ways to write, and the gathering of small writes.
 */
#include "core/format/file_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/format/errors.h"
#include "sample_setup.h"

namespace qz {
namespace {

using testing::MemoryDisks;

// items and data run in parallel: index i in both describes the i-th contents given to WriteFiles,
// and disks holds the bytes they point into.
struct Written {
  MemoryDisks disks;
  std::vector<TFileItem> items;
  std::vector<TFileDataItem> data;
};

void WriteFiles(Written& w, const std::vector<std::string>& contents, std::uint32_t limit) {
  TFileDataWriter writer(w.disks, limit);
  for (const std::string& c : contents) {
    // Starting from a zeroed record gives fields the writer does not set a known value, which the
    // memcmp comparisons of whole records further down rely on.
    auto item = ZeroRecord<TFileItem>();
    MemorySource source(c);
    w.data.push_back(writer.AddFile(source, item));
    w.items.push_back(item);
  }
  writer.Finish();
}

// Adds the size of each reported read to *readBytes without resetting it, so the caller starts it
// at zero. The total comes to StoredSize, which means that the marker is not reported as progress.
std::string Copy(const TFileDataSource& source, const TFileItem& item, const TFileDataItem& data,
                 std::size_t* readBytes = nullptr) {
  MemorySink sink;
  CopyFileData(source, item, data, sink, [&](std::size_t n) {
    EXPECT_GT(n, 0u) << "progress reported for a read of nothing";
    if (readBytes) {
      *readBytes += n;
    }
  });
  return sink.Bytes();
}

// Hands out its bytes a few at a time, unlike a file.
class TrickleSource : public ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    // At the end bytes_.size() - pos_ is 0, so Read returns 0 and signals the end; before that, a
    // short count must not be taken for the end by the reader.
    const std::size_t n = std::min({count, bytes_.size() - pos_, std::size_t{7}});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Noise: incompressible bytes.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed;
  for (char& c : s) {
    // Unsigned arithmetic wraps, so the sequence depends on the seed alone. The top byte is taken
    // because the low bits of such a generator repeat quickly. Seed 1 gives 0x41C67EA6 first,
    // hence the byte 0x41.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TCompressedFile Compress(const std::string& contents, int level) {
  MemorySource source(contents);
  return CompressFileData(source, level);
}

// The sample's contents and one file above the 32000-byte input buffer.
std::vector<std::string> ContentsWithALargeFile() {
  // The added file is 35000 bytes of noise and 35000 equal letters, so it has a part that cannot
  // shrink and one that shrinks well, and its 70000 bytes need three fills of the buffer.
  std::vector<std::string> contents = testing::SampleFileContents();
  contents.push_back(Pattern(70000, 3).substr(0, 35000) + std::string(35000, 'a'));
  return contents;
}

TEST(FileDataTest, PiecesSpanThreeSmallDisks) {
  Written w;
  const auto contents = testing::SampleFileContents();
  WriteFiles(w, contents, 400);
  ASSERT_EQ(w.disks.Files().size(), 3u);
  // The header is 8 signature bytes and a 4-byte size at offset 8. That size counts the whole
  // disk, header included, and must be right on the full disks as well as on the last one.
  for (const auto& [n, disk] : w.disks.Files()) {
    SCOPED_TRACE(n);
    EXPECT_LE(disk.size(), 400u);
    EXPECT_EQ(disk.substr(0, 8), std::string("idska32\x1A"));
    std::uint32_t size;
    std::memcpy(&size, &disk[8], 4);
    EXPECT_EQ(size, disk.size());
  }
  // Guards the test's purpose: if the sample contents changed so that no piece crossed a disk
  // boundary, the final check would fail instead of the test passing without testing it.
  bool spanned = false;
  TFileDataSource source(w.disks);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    spanned |= w.data[i].LastDisk > w.data[i].FirstDisk;
    // The unary plus makes a temporary copy of the field, so that EXPECT_EQ binds its reference
    // parameter to the copy and not to a member inside the record.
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
  // The first run, with limit 0, only measures the stream. StoredSize leaves out the 12 header
  // bytes and the 4 marker bytes, so they are added to get a disk with no byte to spare.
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
  // These 11 bytes stand before the data. The single-file writer appends behind them and writes no
  // disk header, while DataOffset counts from where the data begin; the reader therefore gets 11
  // as its base.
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
  // The cut source lacks just the last byte of the first stream. On numbered disks the reader
  // would go on to the next one; here running out of bytes counts as damage.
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
  // Most cases change one byte or move a field by one, to show that each check is exact. For
  // instance, file 1 unpacks to 900 bytes, and both 899 and 901 in UnpackedSize must be refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w;
    WriteFiles(w, testing::SampleFileContents(), 400);
    // The cases depend on this layout: disk 2 carries only the middle of file 1, so damage there
    // is met while copying, and setting LastDisk to 2 really cuts the piece short.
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
  // File 1 runs from disk 1 to disk 3, so the reader must ask for disk 2. The opener's EInOutError
  // has to come through unchanged, which keeps a missing disk distinct from a damaged one.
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
  // The zlib stream of one byte takes 9 bytes. Disk 1 has room for the marker and 1 of them, later
  // disks for 5 each, so the rest goes 5 and 3 onto disks 2 and 3.
  EXPECT_GT(+data.LastDisk, data.FirstDisk);
  for (const auto& [n, disk] : disks.Files()) {
    EXPECT_EQ(disk.size(), n < data.LastDisk ? 17u : disk.size()) << n;
  }
  TFileDataSource reader(disks);
  EXPECT_EQ(Copy(reader, item, data), "x");
}

TEST(FileDataTest, WriterRefusesDiskSizesOutsideTheFormat) {
  MemoryDisks disks;
  EXPECT_THROW(TFileDataWriter(disks, 16), Exception);           // no room for marker and one byte
  EXPECT_THROW(TFileDataWriter(disks, 0x80000000u), Exception);  // offsets are signed 32-bit
  // 17 and 0x7FFFFFFF are the two ends of the accepted range, next to the refused 16 and
  // 0x80000000. These writers are destroyed at once without Finish, and that too must leave no
  // disk behind.
  EXPECT_NO_THROW(TFileDataWriter(disks, 17));
  EXPECT_NO_THROW(TFileDataWriter(disks, 0x7FFFFFFFu));
  EXPECT_TRUE(disks.Files().empty()) << "no disk made before the first piece";
}

TEST(FileDataTest, CompressedStreamDependsOnlyOnBytesAndLevel) {
  const std::string contents = Pattern(100000, 1) + std::string(50000, 'x');
  for (const int level : {0, 1, 6, 9}) {
    // Reads of 7 bytes must give the same stream as large ones. Level 0 is the most sensitive,
    // since zlib may cut its stored blocks by how much input it gets at a time, so short reads
    // have to be gathered first.
    TrickleSource trickle(contents);
    const TCompressedFile a = CompressFileData(trickle, level);
    const TCompressedFile b = Compress(contents, level);
    EXPECT_EQ(a.Stream, b.Stream) << "level " << level;
    EXPECT_EQ(a.UnpackedSize, contents.size());
    EXPECT_EQ(a.Checksum, b.Checksum);
  }
  EXPECT_LT(Compress(contents, 9).Stream.size(), Compress(contents, 0).Stream.size());
  EXPECT_THROW(Compress(contents, 10), Exception);
  // zlib itself takes -1 as its default level, so this refusal has to come from CompressFileData
  // and not from the library.
  EXPECT_THROW(Compress(contents, -1), Exception);
}

TEST(FileDataTest, AddFileAndAddCompressedAtLevelNineWriteTheSameBytes) {
  const std::vector<std::string> contents = ContentsWithALargeFile();
  Written byFile;
  WriteFiles(byFile, contents, 400);
  MemoryDisks byStream;
  TFileDataWriter writer(byStream, 400);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    auto item = ZeroRecord<TFileItem>();
    TrickleSource source(contents[i]);
    const TFileDataItem data = writer.AddCompressed(CompressFileData(source, 9), item);
    // Comparing whole records also covers the fields neither path sets. Equality with the records
    // of WriteFiles shows that AddFile compresses at level 9.
    EXPECT_EQ(std::memcmp(&item, &byFile.items[i], sizeof item), 0);
    EXPECT_EQ(std::memcmp(&data, &byFile.data[i], sizeof data), 0);
  }
  writer.Finish();
  EXPECT_EQ(byStream.Files(), byFile.disks.Files());

  // The piece is the marker and zlib's own level 9 stream of the contents.
  const std::string& large = contents.back();
  // compressBound gives the worst-case length. compress2 reads expectedSize as the room available
  // and overwrites it with the length used, to which the string is then cut.
  std::string expected(compressBound(static_cast<uLong>(large.size())), '\0');
  uLongf expectedSize = static_cast<uLongf>(expected.size());
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(&expected[0]), &expectedSize,
                reinterpret_cast<const Bytef*>(large.data()), static_cast<uLong>(large.size()), 9),
      Z_OK);
  expected.resize(expectedSize);
  MemorySink single;
  TFileDataWriter singleWriter(single);
  auto item = ZeroRecord<TFileItem>();
  MemorySource source(large);
  singleWriter.AddFile(source, item);
  singleWriter.Finish();
  EXPECT_EQ(single.Bytes(), std::string("zlb\x1A") + expected);
  EXPECT_EQ(+item.StoredSize, expected.size());
  // The checksum is Adler-32 over the unpacked contents, not over the stream; the inner call with
  // Z_NULL supplies its starting value.
  EXPECT_EQ(+item.Checksum,
            adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(large.data()),
                    static_cast<uInt>(large.size())));
}

TEST(FileDataTest, PiecesOfOtherLevelsReadBackAcrossTinyDisks) {
  const std::vector<std::string> contents = ContentsWithALargeFile();
  for (const int level : {0, 1, 6}) {
    SCOPED_TRACE(level);
    MemoryDisks disks;
    std::vector<std::pair<TFileItem, TFileDataItem>> written;
    TFileDataWriter writer(disks, 100);
    for (const std::string& c : contents) {
      auto item = ZeroRecord<TFileItem>();
      const TFileDataItem data = writer.AddCompressed(Compress(c, level), item);
      written.emplace_back(item, data);
    }
    writer.Finish();
    TFileDataSource source(disks);
    for (std::size_t i = 0; i < contents.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& [item, data] = written[i];
      std::size_t readBytes = 0;
      EXPECT_EQ(Copy(source, item, data, &readBytes), contents[i]);
      EXPECT_EQ(readBytes, +item.StoredSize);
    }
    // A disk of 100 bytes carries 88 bytes of a piece. The 35000 noise bytes of the large file
    // hardly shrink at any level, so they alone need about 400 disks.
    EXPECT_GT(+written.back().second.LastDisk, written.back().second.FirstDisk + 100)
        << "the large piece spans many disks";
  }
}

TEST(FileDataTest, PiecesCrossDiskBoundariesAndOneEndsExactlyAtADisksEnd) {
  constexpr std::uint32_t kLimit = 100;
  const TCompressedFile big = Compress(Pattern(300, 7), 9);  // incompressible: spans disks
  const TCompressedFile small = Compress("hello", 9);
  MemoryDisks disks;
  TFileDataWriter writer(disks, kLimit);
  std::vector<std::pair<TFileItem, TFileDataItem>> written;
  std::vector<std::string> originals;
  // Keeps written and originals in step, so that index 1 is later the exactly fitting piece, and
  // the final loop can compare each piece with its contents.
  auto add = [&](const std::string& contents, const TCompressedFile& data) {
    auto item = ZeroRecord<TFileItem>();
    const TFileDataItem d = writer.AddCompressed(data, item);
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
  // If the last disk is full or has fewer than 5 bytes left, the next piece starts on a fresh one.
  // For example, a 311-byte stream makes used 315, offset 51 and roomLeft 37.
  const std::uint64_t roomLeft = (offset == 0 || perDisk - offset < 5) ? perDisk : perDisk - offset;
  bool exact = false;
  // Stored contents of this size gain a fixed number of bytes, so each step lengthens the stream
  // by one and no length is skipped. With roomLeft 37 the stream must be 37 + 88 - 4 = 121 bytes.
  for (std::size_t size = 1; size < 400 && !exact; ++size) {
    const std::string contents = Pattern(size, 11);
    const TCompressedFile data = Compress(contents, 0);
    if (4 + data.Stream.size() == roomLeft + perDisk) {
      const TFileDataItem d = add(contents, data);
      EXPECT_EQ(+d.LastDisk, d.FirstDisk + 1);
      // This must be looked at before the next add, which does open that disk.
      EXPECT_EQ(disks.Files().count(d.LastDisk + 1), 0u) << "no disk opened for nothing";
      exact = true;
    }
  }
  // The checks below use written[1] as the fitting piece; without a match that index would mean
  // another piece or none.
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
  TFileDataSource source(disks);
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(Copy(source, written[i].first, written[i].second), originals[i]) << i;
  }
}

// The builder writes the stream of a large file as it is made; the disks
// and records come out as from AddCompressed, whatever the portions.
TEST(FileDataTest, APieceWrittenInPortionsIsThePieceOfAddCompressed) {
  const std::vector<std::string> contents = ContentsWithALargeFile();
  Written whole;
  WriteFiles(whole, contents, 100);
  // A portion of 1 puts every possible break between calls, 7 falls out of step with the disk
  // boundaries, and 333 exceeds the 88 bytes a disk can carry, so one call has to cross several
  // disks.
  for (const std::size_t portion : {std::size_t{1}, std::size_t{7}, std::size_t{333}}) {
    SCOPED_TRACE(portion);
    MemoryDisks disks;
    TFileDataWriter writer(disks, 100);
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const TCompressedFile file = Compress(contents[i], 9);
      auto item = ZeroRecord<TFileItem>();
      // The order is BeginPiece, any number of AddStreamPart calls, then EndPiece, which takes the
      // unpacked size and checksum last because they are known only once the whole file has been
      // compressed.
      writer.BeginPiece();
      for (std::size_t at = 0; at < file.Stream.size(); at += portion) {
        writer.AddStreamPart(file.Stream.data() + at, std::min(portion, file.Stream.size() - at));
      }
      const TFileDataItem data = writer.EndPiece(file.UnpackedSize, file.Checksum, item);
      EXPECT_EQ(std::memcmp(&item, &whole.items[i], sizeof item), 0) << i;
      EXPECT_EQ(std::memcmp(&data, &whole.data[i], sizeof data), 0) << i;
    }
    writer.Finish();
    EXPECT_EQ(disks.Files(), whole.disks.Files());
  }
  // Sizes beyond the records' fields: the stream is refused before any of
  // it is written (the data are never read), the contents at the end.
  MemoryDisks disks;
  TFileDataWriter writer(disks, 0);
  writer.BeginPiece();
  const char byte = 'x';
  writer.AddStreamPart(&byte, 1);
  // One byte is already in the piece, so the sum is 0x100000000, one more than 32 bits hold. The
  // check must come before the pointer is used, as only one byte lies behind it.
  EXPECT_THROW(writer.AddStreamPart(&byte, 0xFFFFFFFFull), Exception);
  auto item = ZeroRecord<TFileItem>();
  EXPECT_THROW(writer.EndPiece(0x100000000ull, 1, item), Exception);
  // The refused EndPiece leaves the record untouched: StoredSize stays 0 although one stream byte
  // was added.
  EXPECT_EQ(+item.StoredSize, 0u);
}

TEST(FileDataTest, SizesBeyondTheRecordsFieldsAreRefusedBeforeWriting) {
  struct Case {
    const char* name;
    std::uint64_t unpacked;
    bool fits;
  };
  const Case cases[] = {
      {"largest 32-bit size", 0xFFFFFFFFull, true},
      {"4 GB", 0x100000000ull, false},
      {"far beyond", 0xFFFFFFFFFFFFFFFFull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDisks disks;
    TFileDataWriter writer(disks, 0);
    TCompressedFile file = Compress("stand-in", 9);
    // Only the size field is changed, which avoids making gigabytes of contents. AddCompressed
    // judges by this field and does not compare it with what the stream unpacks to.
    file.UnpackedSize = c.unpacked;
    auto item = ZeroRecord<TFileItem>();
    if (c.fits) {
      writer.AddCompressed(file, item);
      EXPECT_EQ(+item.UnpackedSize, c.unpacked);
    } else {
      try {
        writer.AddCompressed(file, item);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        // The message must give the refused size in decimal, such as 4294967296 for the 4 GB case.
        EXPECT_NE(std::string(e.what()).find(std::to_string(c.unpacked)), std::string::npos)
            << e.what();
      }
      EXPECT_TRUE(disks.Files().empty()) << "nothing written";
      EXPECT_EQ(+item.UnpackedSize, 0u);
    }
  }
}

// The destination's writes gathered: full buffers and writes too large to
// gather pass on, the rest waits for Flush or a seek; nothing is lost or
// reordered.
TEST(BufferedSinkTest, GathersSmallWritesIntoFullBuffers) {
  // Notes the size of each write that reaches the underlying sink, which shows when bytes are
  // passed on as well as what they are.
  struct Recorder : MemorySink {
    std::vector<std::size_t> writes;
    void Write(const void* buffer, std::size_t count) override {
      writes.push_back(count);
      MemorySink::Write(buffer, count);
    }
  };
  struct Case {
    std::vector<std::size_t> writes;
    std::vector<std::size_t> passed;  // before Flush
  } cases[] = {
      {{3, 10, 2, 20}, {8, 8, 19}},
      {{8}, {8}},
      {{7, 1, 7}, {8}},
      {{}, {}},
  };
  // In the first row 3 bytes wait; 10 more fill the buffer, pass 8 on and leave 5; 2 make it 7; of
  // the 20, one completes the second 8 and the remaining 19 go straight through.
  for (const Case& c : cases) {
    Recorder sink;
    unsigned char buffer[8];
    BufferedSink gathered(sink, buffer, sizeof buffer);
    std::string expected;
    for (std::size_t n : c.writes) {
      std::string part(n, '\0');
      for (char& ch : part) {
        // The letters run on across the writes instead of restarting, so lost or swapped bytes
        // show up in the final comparison.
        ch = static_cast<char>('a' + expected.size() % 26);
        expected += ch;
      }
      gathered.Write(part.data(), part.size());
    }
    EXPECT_EQ(sink.writes, c.passed);
    // Checked before Flush: Position must include the bytes still waiting in the buffer, not just
    // those the sink has received.
    EXPECT_EQ(gathered.Position(), expected.size());
    gathered.Flush();
    EXPECT_EQ(sink.Bytes(), expected);
  }
  // A seek passes on what waits before it moves.
  Recorder sink;
  unsigned char buffer[8];
  BufferedSink gathered(sink, buffer, sizeof buffer);
  gathered.Write("abcdef", 6);
  gathered.Seek(1);
  gathered.Write("XY", 2);
  gathered.Flush();
  // XY replaces the letters at offsets 1 and 2. Had the seek moved first, abcdef would have been
  // written from offset 1 instead of 0.
  EXPECT_EQ(sink.Bytes(), "aXYdef");
}

}  // namespace
}  // namespace qz
