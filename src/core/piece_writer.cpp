/*
 * Compresses a file's contents into a zlib stream held in memory, then lays such streams one after
 * another on size-limited disks. Compression shares no state between calls, while the writer
 * carries the current sink, disk number and offset from piece to piece. A disk is opened only when
 * bytes need room, and its size field is filled in when the next disk opens or at the end, so the
 * last disk depends on Finish.
 */
#include "core/piece_writer.h"

#include <cstring>
#include <limits>
#include <vector>

#include <zlib.h>

#include "core/format/errors.h"

namespace qz {
namespace {

constexpr std::uint32_t kMaxDiskSize =
    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
constexpr std::size_t kChunk = 32000;

// Owns the zlib state so that deflateEnd also runs when the source throws halfway; a copy would
// end the same state twice.
class Deflater {
 public:
  explicit Deflater(int level) {
    std::memset(&stream_, 0, sizeof stream_);
    const int result = deflateInit(&stream_, level);
    if (result == Z_MEM_ERROR) {
      throw EOutOfMemory();
    }
    if (result != Z_OK) {
      throw EZlibInternalError(result);
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& Get() { return stream_; }

 private:
  z_stream stream_;
};

}  // namespace

TCompressedFile CompressFileData(ByteSource& contents, int level) {
  if (level < 0 || level > 9) {
    throw Exception("Compression level out of range: " + std::to_string(level));
  }
  Deflater deflater(level);
  z_stream& z = deflater.Get();
  TCompressedFile result;
  std::vector<unsigned char> in(kChunk);
  std::vector<unsigned char> out(kChunk);
  uLong adler = adler32(0, Z_NULL, 0);
  int flush = Z_NO_FLUSH;
  // The input goes to zlib in pieces of exactly kChunk bytes however the
  // source delivers them, so the stream never depends on read sizes.
  do {
    std::size_t got = 0;
    while (got < in.size()) {
      const std::size_t n = contents.Read(in.data() + got, in.size() - got);
      if (n == 0) {
        break;
      }
      got += n;
    }
    result.UnpackedSize += got;
    adler = adler32(adler, in.data(), static_cast<uInt>(got));
    // A short count means the source has ended. Contents of exactly 64000 bytes take two full
    // rounds, then a third with got = 0 that only passes Z_FINISH.
    flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    // A full output buffer may mean that zlib holds more, so it is called until it leaves space.
    // When the output ended exactly at the buffer's end, the extra call can return Z_BUF_ERROR,
    // which is not fatal; hence only Z_STREAM_ERROR raises.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int code = deflate(&z, flush);
      if (code == Z_STREAM_ERROR) {
        throw EZlibInternalError(code);
      }
      result.Stream.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  result.Checksum = static_cast<std::uint32_t>(adler);
  return result;
}

TPieceWriter::TPieceWriter(TDiskSinkFactory& disks, std::uint32_t diskSizeLimit)
    : factory_(disks), limit_(diskSizeLimit == 0 ? kMaxDiskSize : diskSizeLimit) {
  if (limit_ < kDiskHeaderSize + sizeof kFileDataSignature + 1 || limit_ > kMaxDiskSize) {
    throw Exception("Disk size out of range: " + std::to_string(diskSizeLimit) +
                    " (at least 17 bytes, at most 2147483647)");
  }
}

TPieceWriter::~TPieceWriter() = default;

void TPieceWriter::CloseDisk() {
  if (sink_) {
    sink_->Seek(8);
    sink_->Write(&position_, sizeof position_);
    sink_.reset();
  }
}

void TPieceWriter::NextDisk() {
  CloseDisk();
  if (disk_ == std::numeric_limits<std::int32_t>::max()) {
    throw Exception("Too many disks");
  }
  ++disk_;
  sink_ = factory_.CreateDisk(disk_);
  const std::uint32_t size = 0;  // completed by CloseDisk
  sink_->Write(kDiskSignature, sizeof kDiskSignature);
  sink_->Write(&size, sizeof size);
  position_ = kDiskHeaderSize;
}

void TPieceWriter::EnsureRoom(std::uint32_t bytes) {
  // position_ never exceeds limit_, so the subtraction cannot wrap.
  if (!sink_ || limit_ - position_ < bytes) {
    NextDisk();
  }
}

// With a limit of 17, an 8-byte stream behind its marker is split 1, 5 and 2 over three disks.
// Room is requested only while bytes remain, so a stream ending at the limit opens no empty disk.
void TPieceWriter::Write(const char* data, std::size_t size) {
  while (size > 0) {
    EnsureRoom(1);
    std::size_t n = limit_ - position_;
    if (n > size) {
      n = size;
    }
    sink_->Write(data, n);
    position_ += static_cast<std::uint32_t>(n);
    data += n;
    size -= n;
  }
}

TFileDataItem TPieceWriter::AddPiece(const TCompressedFile& file, TFileItem& item) {
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (file.UnpackedSize > kMax32 || file.Stream.size() > kMax32) {
    throw Exception("File too large for the setup (4 GB)");
  }
  // This may switch disks, so the first disk and offset are recorded only afterwards.
  EnsureRoom(sizeof kFileDataSignature + 1);
  TFileDataItem data;
  data.FirstDisk = disk_;
  data.DataOffset = static_cast<std::int32_t>(position_);
  Write(kFileDataSignature, sizeof kFileDataSignature);
  Write(file.Stream.data(), file.Stream.size());
  data.LastDisk = disk_;
  item.UnpackedSize = static_cast<std::uint32_t>(file.UnpackedSize);
  item.StoredSize = static_cast<std::uint32_t>(file.Stream.size());
  item.Checksum = file.Checksum;
  return data;
}

void TPieceWriter::Finish() {
  CloseDisk();
}

}  // namespace qz
