// The builder's compression: the file data as zlib streams, made on several
// threads within a memory budget, the same bytes whatever the number of
// threads.
//
// A file of up to WholeFileLimit bytes is read into memory and compressed as
// one buffer, with libdeflate where the build has it, else with zlib.  A
// larger file is cut into parts of PartSize bytes that zlib compresses as
// pieces of one raw deflate stream: each part starts from the 32 KiB before
// it as its dictionary and, but for the last, ends on a byte boundary (a
// sync flush), so the parts between a zlib header and the Adler-32 trailer
// make one ordinary zlib stream.  The parts of a file are compressed on all
// threads and written as they come, so no large file is held in memory.
//
// Work is started in file order and only while the memory it needs (input,
// output and the results that wait to be written) fits the budget; results
// are taken in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/format/file_data.h"
#include "core/pe_version.h"

namespace qz::tool {

// Levels: 0 stores, 1 (fastest) to 9 as zlib's, 10 to 12 slower and smaller
// still (libdeflate's; zlib uses 9 for them).  The default, 10, is the first
// of libdeflate's near-optimal levels: a few per cent smaller than 9 at about
// half its speed, still well ahead of zlib's 9.
inline constexpr int kMaxLevel = 12;
inline constexpr int kDefaultLevel = 10;

// What compresses the files held in memory, with its version, e.g.
// "libdeflate 1.14"; and what compresses the parts of larger files.
std::string BufferCompressorName();
std::string PartCompressorName();

struct TCompressionSettings {
  int Level = kDefaultLevel;
  unsigned Threads = 1;
  // Bytes the work in progress and the results waiting to be written may
  // hold; 0: 64 MiB per thread, at least 256 MiB, at most 1 GiB.  Each thread
  // also has its compressor's working memory (a few MiB at most) and keeps
  // its input and output buffers of up to 8 MiB each between files.
  std::uint64_t MemoryBudget = 0;
  // Larger files are compressed in parts; 0: an eighth of the budget, at
  // most 32 MiB (so 32 MiB with the default budget).
  std::uint64_t WholeFileLimit = 0;
  std::uint32_t PartSize = 0;  // 0: 1 MiB

  // These settings with every 0 replaced by its value.
  TCompressionSettings Resolved() const;
};

// For the summary: what compresses which files, at which level, e.g.
// "libdeflate 1.14 (level 9); files over 32 MiB in parts by zlib 1.2.13 (level 9)".
std::string CompressionDescription(const TCompressionSettings& settings);

// Smallest memory budget accepted.
inline constexpr std::uint64_t kMinMemoryBudget = 8u << 20;

struct TSourceFile {
  std::filesystem::path Path;
  std::uint64_t Size = 0;  // the file must have exactly this size when read
  bool Skip = false;       // not compressed (its bytes are written as another's)
};

struct TCompressedSource {
  // The zlib stream for a file compressed whole; for a file in parts the
  // stream went to the writer and only the sizes and checksum are here.
  TCompressedFile Data;
  std::uint64_t StoredSize = 0;
  std::optional<TPeVersion> Version;
  std::uint32_t Crc = 0;  // CRC-32 of the contents (files compressed whole)
};

// Told the bytes read from the sources so far, while a result is awaited.
using TReadCount = std::function<void(std::uint64_t)>;

class TCompressor {
 public:
  // Starts the threads.  Raises qz::Exception for a level out of range.
  TCompressor(const std::vector<TSourceFile>& files, const TCompressionSettings& settings);
  ~TCompressor();
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;

  // Whether file `i` is compressed in parts (TakeParts) or whole (TakeWhole).
  bool InParts(std::size_t i) const;

  // Files are taken in increasing order, each once, skipped ones never.
  // Errors of a file (reading it, a file whose size changed) are raised
  // when it is taken.
  //
  // The result of a file compressed whole; the reference stays valid until
  // the next Take.
  const TCompressedSource& TakeWhole(std::size_t i, const TReadCount& progress);
  // Hands the zlib stream of a file in parts to `write`, piece after piece,
  // and returns its sizes, checksum and version.
  TCompressedSource TakeParts(std::size_t i,
                              const std::function<void(const char*, std::size_t)>& write,
                              const TReadCount& progress);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qz::tool
