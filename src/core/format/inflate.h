// The one decompression path of the program (setup information blocks and
// file data) and the checked blocks of the setup information file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/format/stream.h"

namespace qz {

// Size of each of the driver's two buffers.
inline constexpr std::size_t kInflateBufferSize = 32000;

// The installed file is written in pieces of this size, not in the inflate
// buffer's: each write costs a call into the file system, and under Wine a
// round of the server's too.
inline constexpr std::size_t kDestWriteSize = 256 * 1024;

// Fills up to `maxCount` bytes of `buffer` and returns how many; 0 ends the input.
using TInflateReadProc = std::size_t (*)(void* buffer, std::size_t maxCount, void* context);
// Takes `count` bytes of output and returns how many it accepted.
using TInflateWriteProc = std::size_t (*)(const void* buffer, std::size_t count, void* context);

// Decompresses one zlib stream.  Returns true when the input was used up
// (or the stream ended) and sets `adler` to the Adler-32 of all output;
// returns false, leaving `adler` unchanged, as soon as the write callback
// accepts fewer bytes than offered.
//
// The driver leaves its loop at the end of the stream (Z_STREAM_END).  Bytes
// of the last input piece that lie behind the end are damage and raise
// EZlibDataError; input the callback has not yet delivered is the caller's to
// check (its own count of input left is then not zero).
//
// Raises EZlibDataError for zlib's data error, EOutOfMemory when zlib runs
// out of memory, EZlibInternalError for any other unexpected zlib result;
// exceptions of the callbacks pass through.
//
// `streamEnded`, when given, tells whether zlib saw the end of the stream:
// input that runs out before it leaves a stream that is cut short even when
// its output happens to check out.
bool InflateWithCallbacks(TInflateReadProc read, TInflateWriteProc write, void* context,
                          std::uint32_t& adler, bool* streamEnded = nullptr);

// Context of the callbacks of ReadCheckedBlock.
struct TInflateTransfer {
  ByteSource* Source;       // compressed input, read sequentially
  unsigned char* Dest;      // output memory when DestIsFile is false; advances
  ByteSink* DestSink;       // output when DestIsFile is true
  std::int64_t InputLeft;   // compressed bytes still to read
  std::int64_t OutputLeft;  // output bytes still accepted; -1 = no limit
  bool DestIsFile;
};

// Checked block: 16 bytes of header, then the data.
//  0  4  header checksum  Adler-32 of the 12 bytes at 4..15
//  4  4  stored size      int32: -1 = data stored as is, else zlib stream length
//  8  4  data size        int32: length of the data once decompressed
// 12  4  data checksum    Adler-32 of the data
// 16  …  data
inline constexpr std::int32_t kStoredBlock = -1;

// Reads the next checked block of exactly `size` bytes from `source` into
// `buffer` and verifies it; the position is then just behind the block.
// Raises EZlibDataError on any mismatch and EInOutError when the data end
// inside the block.
void ReadCheckedBlock(ByteSource& source, void* buffer, std::uint32_t size);

// Like ReadCheckedBlock, for a block whose size comes from a size field
// (the texts): the result grows only as data actually arrive, so a size
// field alone never makes a large allocation.
std::string ReadCheckedBlockText(ByteSource& source, std::uint32_t size);

// The Adler-32 of `size` bytes at `data`, continuing from `adler` (1 to
// start a new one), however many bytes there are.
std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t size);

// Writes `data` as one checked block, compressed (zlib, best compression)
// or stored as is.  The counterpart of ReadCheckedBlock, for the builder
// (core/format/compress.cpp).
void WriteCheckedBlock(ByteSink& sink, const void* data, std::uint32_t size, bool compress);

}  // namespace qz
