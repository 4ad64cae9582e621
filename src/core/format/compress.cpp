// The writing side of the formats, which the builder uses: checked blocks,
// the setup information, and file data compressed and laid out on the
// disks.  Apart from the readers, so that a program that only reads links no
// compressor (zlib's compressor comes whole into any program one of whose
// objects names it).
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/inflate.h"
#include "core/format/setup_info.h"

namespace qz {
namespace {

// Every zlib result of the compressor passes here.
void CheckResult(int result) {
  // Lack of memory gets its own exception; other codes are reported as an internal error with
  // their number.
  if (result == Z_MEM_ERROR) {
    throw EOutOfMemory();
  }
  if (result != Z_OK) {
    throw EZlibInternalError(result);
  }
}

// Owns the compressor's state from deflateInit to deflateEnd. Copies are forbidden because both
// would release the same state, and zlib ties that state to the address of its z_stream.
class DeflateStream {
 public:
  explicit DeflateStream(int level) {
    // zlib reads the allocator fields in deflateInit; zeros select its default ones.
    std::memset(&stream_, 0, sizeof stream_);
    CheckResult(deflateInit(&stream_, level));
  }
  ~DeflateStream() { deflateEnd(&stream_); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream& Get() { return stream_; }

 private:
  z_stream stream_;
};

// Largest offset a disk file may reach: DataOffset is a signed 32-bit field.
constexpr std::uint32_t kMaxDiskSize =
    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

// Narrows a size to the signed 32-bit fields of the header, and throws where the cast would change
// the value.
std::int32_t CountOf(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Exception("Too many items for the setup information");
  }
  return static_cast<std::int32_t>(size);
}

// Each record goes out as its memory image in a block of its own, so T must be a plain structure
// without pointers, laid out as the format wants it. An empty list writes nothing; the count in
// the header tells.
template <typename T>
void WriteRecords(ByteSink& sink, const std::vector<T>& list, bool compress) {
  for (const T& record : list) {
    WriteCheckedBlock(sink, &record, sizeof record, compress);
  }
}

// Missing and empty texts both write no block, in step with TextSize, which gives 0 for both. The
// cast cannot cut the size, since WriteSetupInfo has already passed it through CountOf.
void WriteText(ByteSink& sink, const std::optional<std::string>& text, bool compress) {
  if (text && !text->empty()) {
    WriteCheckedBlock(sink, text->data(), static_cast<std::uint32_t>(text->size()), compress);
  }
}

std::int32_t TextSize(const std::optional<std::string>& text) {
  return text ? CountOf(text->size()) : 0;
}

}  // namespace

void WriteCheckedBlock(ByteSink& sink, const void* data, std::uint32_t size, bool compress) {
  if (size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Exception("Block too large");
  }
  std::vector<unsigned char> packed;
  std::int32_t storedSize = kStoredBlock;
  if (compress) {
    // compressBound is the worst case, so compress2 cannot run out of room. packedSize goes in as
    // the capacity and comes back as the length used.
    uLongf packedSize = compressBound(size);
    packed.resize(packedSize);
    const int result = compress2(packed.data(), &packedSize, static_cast<const Bytef*>(data), size,
                                 Z_BEST_COMPRESSION);
    CheckResult(result);
    packed.resize(packedSize);
    storedSize = static_cast<std::int32_t>(packedSize);
  }
  // The header holds its own checksum at 0, the stored size or kStoredBlock at 4, the unpacked
  // size at 8 and the data checksum at 12.
  unsigned char header[16];
  const std::int32_t dataSize = static_cast<std::int32_t>(size);
  // Taken over the unpacked data, so it covers the result of decompression and is the same whether
  // or not the block is compressed.
  const std::uint32_t dataChecksum = Adler32(1, data, size);
  std::memcpy(header + 4, &storedSize, 4);
  std::memcpy(header + 8, &dataSize, 4);
  std::memcpy(header + 12, &dataChecksum, 4);
  // Must come after the three fields are in place, because it covers bytes 4 to 15.
  const std::uint32_t headerChecksum = Adler32(1, header + 4, 12);
  std::memcpy(header, &headerChecksum, 4);
  sink.Write(header, sizeof header);
  if (compress) {
    sink.Write(packed.data(), packed.size());
  } else {
    sink.Write(data, size);
  }
}

void WriteSetupInfo(ByteSink& sink, const TSetupInfo& info, bool compress) {
  // The header has no count for the file data items, so FileItemCount has to hold for both lists.
  if (info.FileDataItems.size() != info.FileItems.size()) {
    throw Exception("Every file item needs its file data item");
  }
  // A copy, in which the counts and text sizes are set from the lists and texts themselves;
  // whatever info.Header holds in those fields is ignored.
  TInfoHeader header = info.Header;
  header.DirItemCount = CountOf(info.DirItems.size());
  header.FileItemCount = CountOf(info.FileItems.size());
  header.IconItemCount = CountOf(info.IconItems.size());
  header.IniItemCount = CountOf(info.IniItems.size());
  header.RegItemCount = CountOf(info.RegItems.size());
  header.UninstallDeleteItemCount = CountOf(info.UninstallDeleteItems.size());
  header.RunItemCount = CountOf(info.RunItems.size());
  header.LicenseTextSize = TextSize(info.LicenseText);
  header.InfoBeforeTextSize = TextSize(info.InfoBeforeText);
  header.InfoAfterTextSize = TextSize(info.InfoAfterText);

  sink.Write(kSetupInfoSignature, sizeof kSetupInfoSignature);
  // The header goes first, as its counts and sizes tell which blocks follow. The order of the
  // calls below is part of the format.
  WriteCheckedBlock(sink, &header, sizeof header, compress);
  WriteText(sink, info.LicenseText, compress);
  WriteText(sink, info.InfoBeforeText, compress);
  WriteText(sink, info.InfoAfterText, compress);
  WriteRecords(sink, info.DirItems, compress);
  WriteRecords(sink, info.FileItems, compress);
  WriteRecords(sink, info.FileDataItems, compress);
  WriteRecords(sink, info.IconItems, compress);
  WriteRecords(sink, info.IniItems, compress);
  WriteRecords(sink, info.RegItems, compress);
  WriteRecords(sink, info.UninstallDeleteItems, compress);
  WriteRecords(sink, info.RunItems, compress);
}

// Gives the whole compressed stream in memory, together with the size and checksum of the unpacked
// data. zlib's default level, -1, is refused like other values outside 0 to 9.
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
    // A buffer that is not full marks the end of the source. A file whose size is an exact
    // multiple of the buffer, or an empty one, gets a last round with no input, which finishes the
    // stream.
    flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int code = deflate(&z, flush);
      // Z_BUF_ERROR is no failure here: it comes when the round before filled the output exactly
      // and nothing is left, and that round appends nothing.
      if (code == Z_STREAM_ERROR) {
        throw EZlibInternalError(code);
      }
      // A full output buffer may mean that zlib holds more, so the inner loop goes on until some
      // room is left over.
      result.Stream.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  result.Checksum = static_cast<std::uint32_t>(adler);
  return result;
}

// No disk is created yet; the first EnsureRoom does that. A limit of 0 means the largest size. The
// minimum is what BeginPiece asks for on a fresh disk: the disk header, the marker and one byte of
// data.
TFileDataWriter::TFileDataWriter(TDiskSinkFactory& disks, std::uint32_t diskSizeLimit)
    : factory_(&disks), limit_(diskSizeLimit == 0 ? kMaxDiskSize : diskSizeLimit) {
  constexpr std::uint32_t kMinDiskSize = kDiskHeaderSize + sizeof kFileDataSignature + 1;
  if (limit_ < kMinDiskSize || limit_ > kMaxDiskSize) {
    throw Exception("Disk size out of range: " + std::to_string(diskSizeLimit) + " (at least " +
                    std::to_string(kMinDiskSize) + " bytes, at most " +
                    std::to_string(kMaxDiskSize) + ")");
  }
}

// The caller keeps the ownership of this sink. disk_sink_ stays empty, so CloseDisk leaves it
// alone.
TFileDataWriter::TFileDataWriter(ByteSink& sink) : sink_(&sink), limit_(kMaxDiskSize) {}

TFileDataWriter::~TFileDataWriter() = default;

// Fills in the size that NextDisk wrote as zero; position_ counts the disk header too. Clearing
// sink_ makes the next EnsureRoom open a new disk, and a second call does nothing.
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
  // The old disk is completed before the next one is created, so only one is open at a time.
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

// Moves to a new disk when fewer than `bytes` are left on this one. position_ never exceeds
// limit_, so the subtraction cannot wrap.
void TFileDataWriter::EnsureRoom(std::uint32_t bytes) {
  if (sink_ == nullptr || limit_ - position_ < bytes) {
    NextDisk();
  }
}

void TFileDataWriter::WriteSpanning(const char* data, std::size_t size) {
  while (size > 0) {
    // Asking for one byte makes n at least 1, so each round gets further. With 10 bytes left and
    // 25 to write, 10 go here and 15 behind the header of the next disk.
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
  // Checked before BeginPiece, so a file that is refused here leaves nothing on the disks.
  if (file.UnpackedSize > kMax32 || file.Stream.size() > kMax32) {
    FileTooLarge(file.UnpackedSize, file.Stream.size());
  }
  BeginPiece();
  AddStreamPart(file.Stream.data(), file.Stream.size());
  return EndPiece(file.UnpackedSize, file.Checksum, item);
}

// Starts a piece; AddStreamPart may then be called repeatedly, and EndPiece closes it. One piece
// must end before the next begins, as they share piece_ and pieceStored_.
void TFileDataWriter::BeginPiece() {
  // The marker and the first byte of the stream share a disk, so a reader
  // never has to change disks before it has read anything.
  EnsureRoom(sizeof kFileDataSignature + 1);
  piece_.FirstDisk = factory_ ? disk_ : 1;
  // Read after EnsureRoom, which may have changed disks. The cast fits, because limit_ is at most
  // the largest signed 32-bit value.
  piece_.DataOffset = static_cast<std::int32_t>(position_);
  WriteSpanning(kFileDataSignature, sizeof kFileDataSignature);
  // The marker is already written and does not count towards StoredSize.
  pieceStored_ = 0;
}

void TFileDataWriter::AddStreamPart(const void* data, std::size_t size) {
  // Comparing with what is left avoids a sum that could wrap; pieceStored_ never passes kMax32.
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
  // WriteSpanning changes disks only when another byte is waiting, so disk_ is still the one that
  // took the last byte, even if that byte filled it.
  piece_.LastDisk = factory_ ? disk_ : 1;
  item.UnpackedSize = static_cast<std::uint32_t>(unpackedSize);
  item.StoredSize = static_cast<std::uint32_t>(pieceStored_);
  item.Checksum = checksum;
  return piece_;
}

TFileDataItem TFileDataWriter::AddFile(ByteSource& contents, TFileItem& item) {
  return AddCompressed(CompressFileData(contents, Z_BEST_COMPRESSION), item);
}

// Has to be called after the last piece: the destructor does not complete the size field of the
// open disk. With a single sink there is nothing to do.
void TFileDataWriter::Finish() {
  CloseDisk();
}

}  // namespace qz
