/*
 * Checks the reading of checksummed blocks, stored or compressed, and the callback-driven
 * inflater. Intact blocks come from WriteCheckedBlock(), while RawBlock() assembles ones whose
 * header is valid but whose contents contradict it. Two kinds of failure are kept apart: contents
 * that do not fit raise EZlibDataError, a file that ends too early raises EInOutError. The
 * inflater tests drive InflateWithCallbacks() through a Feed, which sets how much input arrives
 * per call and how much output is taken.
 */
#include "core/format/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/format/errors.h"

namespace qz {
namespace {

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // i * 7 alone would repeat every 256 bytes; the slow i / 13 term shifts later stretches, so
    // output copied from the wrong place is noticed.
    s[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
  }
  return s;
}

std::string Block(const std::string& data, bool compress) {
  MemorySink sink;
  WriteCheckedBlock(sink, data.data(), static_cast<std::uint32_t>(data.size()), compress);
  return sink.Bytes();
}

std::string Compress(const std::string& data) {
  // Goes in as the room available and comes back as the length written, to which the string is cut
  // below.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            data.size(), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

std::uint32_t AdlerOf(const std::string& data) {
  return static_cast<std::uint32_t>(
      adler32(1, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A block assembled field by field, with a correct header checksum.
std::string RawBlock(std::int32_t storedSize, std::int32_t dataSize, std::uint32_t dataChecksum,
                     const std::string& payload) {
  // The header has four 4-byte fields: header checksum, stored size, data size, data checksum. A
  // stored size of -1 marks uncompressed data. The header checksum covers the 12 bytes behind it,
  // so it is computed after they are filled in.
  std::string h(16, '\0');
  std::memcpy(&h[4], &storedSize, 4);
  std::memcpy(&h[8], &dataSize, 4);
  std::memcpy(&h[12], &dataChecksum, 4);
  const auto headerChecksum =
      static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(&h[4]), 12));
  std::memcpy(&h[0], &headerChecksum, 4);
  return h + payload;
}

std::string ReadBack(const std::string& file, std::uint32_t size) {
  MemorySource source(file);
  std::string out(size, '\0');
  // For size 0 the reader gets a null buffer and still has to move past the whole block.
  ReadCheckedBlock(source, out.empty() ? nullptr : &out[0], size);
  EXPECT_EQ(source.Position(), file.size()) << "the position is just behind the block";
  return out;
}

TEST(CheckedBlockTest, StoredAndCompressedRoundTrip) {
  // 70000 bytes need several passes through the 32000-byte buffers.
  for (std::size_t size : {0u, 1u, 49u, 70000u}) {
    for (bool compress : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (compress ? " compressed" : " stored"));
      const std::string data = Pattern(size);
      const std::string file = Block(data, compress);
      if (!compress) {
        EXPECT_EQ(file.size(), 16 + size);
      }
      EXPECT_EQ(ReadBack(file, static_cast<std::uint32_t>(size)), data);
      // A fresh source, so that the variant returning a string reads the same block from its
      // start.
      MemorySource source(file);
      EXPECT_EQ(ReadCheckedBlockText(source, static_cast<std::uint32_t>(size)), data);
    }
  }
}

TEST(CheckedBlockTest, DamagedBlocksAreDataErrors) {
  const std::string data = Pattern(300);
  const std::string compressed = Compress(data);
  // These inflate to 301 and 299 bytes while their headers below announce 300, so the mismatch
  // shows only during inflation.
  const std::string longer = Compress(data + "x");
  const std::string shorter = Compress(data.substr(0, 299));
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<Case> cases = {
      {"stored, one data byte flipped", Block(data, false)},
      {"compressed, one stream byte flipped", Block(data, true)},
      {"header changed, header checksum not", Block(data, false)},
      {"inflates to one byte more",
       RawBlock(static_cast<std::int32_t>(longer.size()), 300, AdlerOf(data), longer)},
      {"inflates to one byte fewer",
       RawBlock(static_cast<std::int32_t>(shorter.size()), 300, AdlerOf(data), shorter)},
      {"stored size -2", RawBlock(-2, 300, AdlerOf(data), data)},
      {"bytes behind the end of the stream",
       RawBlock(static_cast<std::int32_t>(compressed.size() + 3), 300, AdlerOf(data),
                compressed + "abc")},
      {"not a zlib stream", RawBlock(300, 300, AdlerOf(data), std::string(300, '\x55'))},
  };
  // Skips the 16-byte header to reach the data.
  cases[0].file[16 + 10] ^= 0x01;
  cases[1].file[cases[1].file.size() / 2] ^= 0x20;
  cases[2].file[4] ^= 0x01;  // stored size -1 becomes -2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The headers all announce 300 bytes, the size asked for, so no case fails merely on that
    // comparison.
    EXPECT_THROW(ReadBack(c.file, 300), EZlibDataError);
  }
}

TEST(CheckedBlockTest, WrongDataSizeFailsBeforeTheData) {
  // A 95-byte record where a 49-byte one is due.
  const std::string file = Block(Pattern(95), false);
  MemorySource source(file);
  char record[49];
  EXPECT_THROW(ReadCheckedBlock(source, record, sizeof record), EZlibDataError);
  // Only the header has been read: none of the 95 bytes were fetched for the 49-byte buffer.
  EXPECT_EQ(source.Position(), 16u);
}

TEST(CheckedBlockTest, FileEndingInsideTheBlockIsAnIoError) {
  for (bool compress : {false, true}) {
    const std::string data = Pattern(1000);
    const std::string file = Block(data, compress);
    // The cuts fall inside the header, right behind it, and just before the last byte of the
    // block.
    for (std::size_t cut : {std::size_t{5}, std::size_t{16}, file.size() - 1}) {
      SCOPED_TRACE(cut);
      const std::string cutFile = file.substr(0, cut);
      MemorySource source(cutFile);
      std::string out(1000, '\0');
      try {
        ReadCheckedBlock(source, &out[0], 1000);
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of file");
      }
    }
  }
}

TEST(CheckedBlockTest, HugeClaimedTextEndsCleanly) {
  // 2 GB announced, a few bytes present: the reader fails on the missing
  // data instead of reserving the announced size.
  const std::string file = RawBlock(-1, 0x7FFFFFFF, 1, "tiny");
  // The header checksum is right and the announced size equals the one asked for, so the reader
  // gets as far as the four payload bytes.
  MemorySource source(file);
  EXPECT_THROW(ReadCheckedBlockText(source, 0x7FFFFFFF), EInOutError);
}

TEST(ZlibErrorTest, Texts) {
  EXPECT_STREQ(EZlibDataError().what(), "zlib: Compressed data is corrupted");
  EXPECT_STREQ(EZlibInternalError(-2).what(), "zlib: Internal error. Code -2");
  // Binding to a const reference keeps the temporary alive until the end of the test.
  const EZlibError& base = EZlibDataError();
  EXPECT_NE(dynamic_cast<const Exception*>(&base), nullptr);
}

// The state behind FeedRead() and FeedWrite(), passed to them as the context pointer. chunk limits
// a single read, accept the output as a whole. The tests initialize it by position, so the order
// of the fields matters.
struct Feed {
  std::string input;
  std::size_t pos = 0;
  std::size_t chunk;
  std::string output;
  std::size_t accept;  // total output accepted
};

std::size_t FeedRead(void* buffer, std::size_t maxCount, void* context) {
  auto& f = *static_cast<Feed*>(context);
  // Becomes 0 once the input is used up, which signals its end. pos never passes the input size,
  // so the subtraction cannot wrap.
  std::size_t n = std::min({maxCount, f.chunk, f.input.size() - f.pos});
  std::memcpy(buffer, f.input.data() + f.pos, n);
  f.pos += n;
  return n;
}

std::size_t FeedWrite(const void* buffer, std::size_t count, void* context) {
  auto& f = *static_cast<Feed*>(context);
  // Returning less than was offered is how a writer asks the inflater to stop.
  const std::size_t n = std::min(count, f.accept - f.output.size());
  f.output.append(static_cast<const char*>(buffer), n);
  return n;
}

TEST(InflateTest, ChecksumOverAllOutputWhateverTheInputPieces) {
  const std::string data = Pattern(100000);
  for (std::size_t chunk : {1u, 7u, 32000u}) {
    SCOPED_TRACE(chunk);
    Feed f{Compress(data), 0, chunk, "", data.size()};
    // Adler-32 starts from 1, not 0, so the match below shows that the call sets the value itself
    // and does not continue from the caller's.
    std::uint32_t adler = 0;
    EXPECT_TRUE(InflateWithCallbacks(FeedRead, FeedWrite, &f, adler));
    EXPECT_EQ(f.output, data);
    EXPECT_EQ(adler, AdlerOf(data));
  }
}

// The reader is asked once more after the stream's end, as the file data's
// gauge and cancel check rely on; bytes it still has are damage.
TEST(InflateTest, EndOfStreamIsFollowedByOneEmptyRead) {
  struct Counting {
    Feed feed;
    int reads = 0;
    int emptyReads = 0;
  };
  // Counts the calls and leaves the work to FeedRead(), which expects the inner Feed as its
  // context, not the Counting around it.
  const auto countingRead = [](void* buffer, std::size_t maxCount, void* context) {
    auto& c = *static_cast<Counting*>(context);
    const std::size_t n = FeedRead(buffer, maxCount, &c.feed);
    ++c.reads;
    c.emptyReads += n == 0 ? 1 : 0;
    return n;
  };
  const auto countingWrite = [](const void* buffer, std::size_t count, void* context) {
    return FeedWrite(buffer, count, &static_cast<Counting*>(context)->feed);
  };
  const std::string data = Pattern(1000);
  Counting c{Feed{Compress(data), 0, 32000, "", data.size()}};
  std::uint32_t adler = 0;
  bool ended = false;
  EXPECT_TRUE(InflateWithCallbacks(countingRead, countingWrite, &c, adler, &ended));
  EXPECT_TRUE(ended);
  // The compressed stream is shorter than one 32000-byte chunk, so the first read delivers all of
  // it and the second finds nothing.
  EXPECT_EQ(c.reads, 2);
  EXPECT_EQ(c.emptyReads, 1);
  EXPECT_EQ(c.feed.output, data);

  // The trailing bytes arrive with the read after the end.
  Counting trailing{Feed{Compress(data), 0, 32000, "", data.size()}};
  // Taken before the junk is appended, so the first read stops exactly at the end of the stream
  // and the four extra bytes come with the second.
  trailing.feed.chunk = trailing.feed.input.size();
  trailing.feed.input += "junk";
  EXPECT_THROW(InflateWithCallbacks(countingRead, countingWrite, &trailing, adler), EZlibDataError);
}

TEST(InflateTest, WriterTakingLessStopsWithFalse) {
  const std::string data = Pattern(5000);
  // The writer takes 4999 of the 5000 bytes, so the run stops on the last one, and the caller's
  // checksum keeps its old value.
  Feed f{Compress(data), 0, 32000, "", 4999};
  std::uint32_t adler = 12345;
  EXPECT_FALSE(InflateWithCallbacks(FeedRead, FeedWrite, &f, adler));
  EXPECT_EQ(adler, 12345u);
}

TEST(InflateTest, CallbackExceptionsPassThrough) {
  Feed f{Compress(Pattern(10)), 0, 32000, "", 10};
  // The error has to reach the caller with its own type, neither turned into a zlib error nor
  // reported as false.
  auto failingWrite = [](const void*, std::size_t, void*) -> std::size_t {
    throw EInOutError("disk full");
  };
  std::uint32_t adler = 0;
  EXPECT_THROW(InflateWithCallbacks(FeedRead, failingWrite, &f, adler), EInOutError);
}

}  // namespace
}  // namespace qz
