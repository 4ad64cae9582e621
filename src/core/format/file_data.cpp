#include "core/format/file_data.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "core/format/checksums.h"
#include "core/format/errors.h"
#include "core/format/inflate.h"

namespace qz {
namespace {

// Largest offset a disk file may reach: DataOffset is a signed 32-bit field.
constexpr std::uint32_t kMaxDiskSize =
    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

// Reads as much of `count` as `source` still has.
std::size_t ReadAvailable(ByteSource& source, unsigned char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = source.Read(buffer + done, count - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

// Where the reader stands, for the detail of a damage report.
std::string Place(const TFileDataSource& source, std::int32_t disk, std::uint64_t offset) {
  const std::string at = "offset " + std::to_string(offset);
  return source.SingleFile() ? at : "SETUP." + std::to_string(disk) + " " + at;
}

// Context of the two callbacks of CopyFileData.
struct TDiskTransfer {
  const TFileDataSource* Source;
  std::unique_ptr<SeekableSource> OwnedFile;  // the open disk file (disk layout)
  SeekableSource* File;                       // the file read now
  std::int32_t Disk;
  std::int32_t LastDisk;
  std::int64_t InputLeft;  // 64 bits: StoredSize is unsigned 32-bit
  std::uint64_t OutputSize;
  std::uint64_t OutputDone;
  ByteSink* Dest;
  const TReadProgress* Progress;
};

std::size_t ReadSourceData(void* buffer, std::size_t maxCount, void* context) {
  auto& t = *static_cast<TDiskTransfer*>(context);
  std::size_t n = maxCount;
  if (static_cast<std::int64_t>(n) > t.InputLeft) {
    n = static_cast<std::size_t>(t.InputLeft);
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t remaining = n;
  while (remaining > 0) {
    const std::size_t got = ReadAvailable(*t.File, out, remaining);
    t.InputLeft -= static_cast<std::int64_t>(got);
    if (got == remaining) {
      break;
    }
    remaining -= got;
    out += got;
    // The data end early.  Only the disk layout continues on the next disk.
    if (t.Source->SingleFile() || t.Disk >= t.LastDisk) {
      throw ESourceDamaged(Place(*t.Source, t.Disk, t.File->Position()) + ": the data end " +
                           std::to_string(t.InputLeft) + " bytes before their stored size");
    }
    t.OwnedFile.reset();
    ++t.Disk;
    t.OwnedFile = t.Source->Disks()->OpenDisk(t.Disk);
    t.File = t.OwnedFile.get();
    CheckDiskHeader(*t.File, t.Disk);
  }
  // A piece read moves the progress (and lets the window take its messages);
  // the call that finds the input used up reads nothing.
  if (n > 0 && *t.Progress) {
    (*t.Progress)(n);
  }
  return n;
}

std::size_t WriteDestData(const void* buffer, std::size_t count, void* context) {
  auto& t = *static_cast<TDiskTransfer*>(context);
  if (t.OutputDone + count > t.OutputSize) {
    throw ESourceDamaged("the data inflate to more than " + std::to_string(t.OutputSize) +
                         " bytes");
  }
  t.Dest->Write(buffer, count);
  t.OutputDone += count;
  return count;
}

}  // namespace

void CheckDiskHeader(SeekableSource& disk, std::int32_t number) {
  const std::string name = "SETUP." + std::to_string(number);
  unsigned char header[kDiskHeaderSize];
  if (ReadAvailable(disk, header, sizeof header) != sizeof header ||
      std::memcmp(header, kDiskSignature, sizeof kDiskSignature) != 0) {
    throw ESourceDamaged(name + " offset 0: not a setup disk file (signature)");
  }
  std::uint32_t size;
  std::memcpy(&size, header + 8, sizeof size);
  const std::uint64_t real = disk.Size();
  if (size != real) {
    throw ESourceDamaged(name + " offset 8: the disk size " + std::to_string(size) +
                         " differs from the file size " + std::to_string(real));
  }
}

void CopyFileData(const TFileDataSource& source, const TFileItem& fileItem,
                  const TFileDataItem& dataItem, ByteSink& dest, const TReadProgress& progress) {
  // A data item that points nowhere is damage, not a request to seek to a
  // negative offset or to count disks backwards.
  if (dataItem.DataOffset < 0 || dataItem.FirstDisk < 1 || dataItem.LastDisk < dataItem.FirstDisk) {
    throw ESourceDamaged("the data item points nowhere (disks " +
                         std::to_string(dataItem.FirstDisk) + ".." +
                         std::to_string(dataItem.LastDisk) + ", offset " +
                         std::to_string(dataItem.DataOffset) + ")");
  }
  TDiskTransfer t{};
  t.Source = &source;
  std::uint64_t offset = static_cast<std::uint32_t>(dataItem.DataOffset);
  if (source.SingleFile()) {
    t.File = source.Single();
    offset += source.FileDataOffset();
  } else {
    if (static_cast<std::uint32_t>(dataItem.DataOffset) < kDiskHeaderSize) {
      throw ESourceDamaged(Place(source, dataItem.FirstDisk, offset) +
                           ": the data offset lies inside the disk header");
    }
    t.OwnedFile = source.Disks()->OpenDisk(dataItem.FirstDisk);
    t.File = t.OwnedFile.get();
    CheckDiskHeader(*t.File, dataItem.FirstDisk);
  }
  // A marker behind the end of the file is as missing as a wrong one.
  char marker[sizeof kFileDataSignature];
  bool found = false;
  if (offset <= t.File->Size()) {
    t.File->Seek(offset);
    found = ReadAvailable(*t.File, reinterpret_cast<unsigned char*>(marker), sizeof marker) ==
                sizeof marker &&
            std::memcmp(marker, kFileDataSignature, sizeof marker) == 0;
  }
  if (!found) {
    throw ESourceDamaged(Place(source, dataItem.FirstDisk, offset) + ": no data marker");
  }
  t.Disk = dataItem.FirstDisk;
  t.LastDisk = dataItem.LastDisk;
  t.InputLeft = fileItem.StoredSize;
  t.OutputSize = fileItem.UnpackedSize;
  t.OutputDone = 0;
  t.Dest = &dest;
  t.Progress = &progress;

  std::uint32_t adler = 0;
  bool ended = false;
  try {
    InflateWithCallbacks(ReadSourceData, WriteDestData, &t, adler, &ended);
  } catch (const EZlibDataError&) {
    throw ESourceDamaged(Place(source, t.Disk, t.File->Position()) +
                         ": the compressed data are corrupted");
  }
  // The stream must end exactly at StoredSize: input left over means the
  // stream ended early, a stream without its end was cut short.
  const std::string place = Place(source, t.Disk, t.File->Position());
  if (!ended) {
    throw ESourceDamaged(place + ": the compressed data end before the stream does");
  }
  if (t.InputLeft != 0) {
    throw ESourceDamaged(place + ": the stream ends " + std::to_string(t.InputLeft) +
                         " bytes before its stored size");
  }
  if (t.OutputDone != fileItem.UnpackedSize) {
    throw ESourceDamaged("the data inflate to " + std::to_string(t.OutputDone) +
                         " bytes instead of " + std::to_string(fileItem.UnpackedSize));
  }
  if (kCompareChecksums && adler != fileItem.Checksum) {
    throw ESourceDamaged("the checksum of the contents is wrong");
  }
  if (!source.SingleFile()) {
    source.Disks()->DiskDone(t.Disk, std::move(t.OwnedFile));
  }
}

namespace {

class DeflateStream {
 public:
  explicit DeflateStream(int level) {
    std::memset(&stream_, 0, sizeof stream_);
    const int result = deflateInit(&stream_, level);
    if (result == Z_MEM_ERROR) {
      throw EOutOfMemory();
    }
    if (result != Z_OK) {
      throw EZlibInternalError(result);
    }
  }
  ~DeflateStream() { deflateEnd(&stream_); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream& Get() { return stream_; }

 private:
  z_stream stream_;
};

}  // namespace

TCompressedFile CompressFileData(ByteSource& contents, int level) {
  if (level < Z_NO_COMPRESSION || level > Z_BEST_COMPRESSION) {
    throw Exception("Compression level out of range: " + std::to_string(level));
  }
  DeflateStream deflater(level);
  z_stream& z = deflater.Get();
  TCompressedFile result;
  std::vector<unsigned char> in(kInflateBufferSize);
  std::vector<unsigned char> out(kInflateBufferSize);
  uLong adler = adler32(0, Z_NULL, 0);
  int flush = Z_NO_FLUSH;
  // The input goes to zlib in whole buffers however the source delivers it,
  // so the stream never depends on read sizes.
  do {
    const std::size_t got = ReadAvailable(contents, in.data(), in.size());
    result.UnpackedSize += got;
    adler = adler32(adler, in.data(), static_cast<uInt>(got));
    flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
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

TFileDataWriter::TFileDataWriter(TDiskSinkFactory& disks, std::uint32_t diskSizeLimit)
    : factory_(&disks), limit_(diskSizeLimit == 0 ? kMaxDiskSize : diskSizeLimit) {
  constexpr std::uint32_t kMinDiskSize = kDiskHeaderSize + sizeof kFileDataSignature + 1;
  if (limit_ < kMinDiskSize || limit_ > kMaxDiskSize) {
    throw Exception("Disk size out of range: " + std::to_string(diskSizeLimit) + " (at least " +
                    std::to_string(kMinDiskSize) + " bytes, at most " +
                    std::to_string(kMaxDiskSize) + ")");
  }
}

TFileDataWriter::TFileDataWriter(ByteSink& sink) : sink_(&sink), limit_(kMaxDiskSize) {}

TFileDataWriter::~TFileDataWriter() = default;

void TFileDataWriter::CloseDisk() {
  if (disk_sink_) {
    disk_sink_->Seek(8);
    disk_sink_->Write(&position_, sizeof position_);
    disk_sink_.reset();
    sink_ = nullptr;
  }
}

void TFileDataWriter::NextDisk() {
  if (factory_ == nullptr) {
    throw Exception("The single setup file is full (2 GB)");
  }
  CloseDisk();
  if (disk_ == std::numeric_limits<std::int32_t>::max()) {
    throw Exception("Too many disks");
  }
  ++disk_;
  disk_sink_ = factory_->CreateDisk(disk_);
  sink_ = disk_sink_.get();
  const std::uint32_t zero = 0;
  sink_->Write(kDiskSignature, sizeof kDiskSignature);
  sink_->Write(&zero, sizeof zero);  // the size, completed by CloseDisk
  position_ = kDiskHeaderSize;
}

void TFileDataWriter::EnsureRoom(std::uint32_t bytes) {
  if (sink_ == nullptr || limit_ - position_ < bytes) {
    NextDisk();
  }
}

void TFileDataWriter::WriteSpanning(const char* data, std::size_t size) {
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

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void FileTooLarge(std::uint64_t unpacked, std::uint64_t stored) {
  throw Exception("File too large for the setup (4 GB): " + std::to_string(unpacked) + " bytes, " +
                  std::to_string(stored) + " compressed; at most " + std::to_string(kMax32) +
                  " each");
}

}  // namespace

TFileDataItem TFileDataWriter::AddCompressed(const TCompressedFile& file, TFileItem& item) {
  if (file.UnpackedSize > kMax32 || file.Stream.size() > kMax32) {
    FileTooLarge(file.UnpackedSize, file.Stream.size());
  }
  BeginPiece();
  AddStreamPart(file.Stream.data(), file.Stream.size());
  return EndPiece(file.UnpackedSize, file.Checksum, item);
}

void TFileDataWriter::BeginPiece() {
  // The marker and the first byte of the stream share a disk, so a reader
  // never has to change disks before it has read anything.
  EnsureRoom(sizeof kFileDataSignature + 1);
  piece_.FirstDisk = factory_ ? disk_ : 1;
  piece_.DataOffset = static_cast<std::int32_t>(position_);
  WriteSpanning(kFileDataSignature, sizeof kFileDataSignature);
  pieceStored_ = 0;
}

void TFileDataWriter::AddStreamPart(const void* data, std::size_t size) {
  if (size > kMax32 - pieceStored_) {
    throw Exception("File too large for the setup (4 GB): its compressed data exceed " +
                    std::to_string(kMax32) + " bytes");
  }
  WriteSpanning(static_cast<const char*>(data), size);
  pieceStored_ += size;
}

TFileDataItem TFileDataWriter::EndPiece(std::uint64_t unpackedSize, std::uint32_t checksum,
                                        TFileItem& item) {
  if (unpackedSize > kMax32) {
    FileTooLarge(unpackedSize, pieceStored_);
  }
  piece_.LastDisk = factory_ ? disk_ : 1;
  item.UnpackedSize = static_cast<std::uint32_t>(unpackedSize);
  item.StoredSize = static_cast<std::uint32_t>(pieceStored_);
  item.Checksum = checksum;
  return piece_;
}

TFileDataItem TFileDataWriter::AddFile(ByteSource& contents, TFileItem& item) {
  return AddCompressed(CompressFileData(contents, Z_BEST_COMPRESSION), item);
}

void TFileDataWriter::Finish() {
  CloseDisk();
}

}  // namespace qz
