// File data: the compressed contents of the files to install, as pieces on
// the setup disk files SETUP.1 .. SETUP.n or in the single setup file.
//
// Setup disk file SETUP.n:
//  0  8  signature  "idska32" + 0x1A
//  8  4  uint32     size of this disk file; must equal its real size
// 12  …  file data pieces
//
// File data piece, starting at the data item's DataOffset in disk FirstDisk:
//  0  4  data marker  "zlb" + 0x1A (only at the start, in the first disk)
//  4  …  zlib stream of StoredSize bytes; it inflates to UnpackedSize bytes
//        with the Adler-32 Checksum of the file item
// A stream that reaches the end of disk n continues at offset 12 of disk
// n+1, up to disk LastDisk.
//
// Single-file layout: the piece starts at FileDataOffset + DataOffset of the
// one file, which has no disk header, and never continues elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/format/records.h"
#include "core/format/stream.h"

namespace qz {

inline constexpr char kDiskSignature[8] = {'i', 'd', 's', 'k', 'a', '3', '2', '\x1A'};
inline constexpr char kFileDataSignature[4] = {'z', 'l', 'b', '\x1A'};
inline constexpr std::uint32_t kDiskHeaderSize = 12;

// Hands out the disk files by number.  The Windows program looks for
// SETUP.n in the known directories and asks for the disk when it is
// missing; OpenDisk raises when it cannot deliver.
class TDiskOpener {
 public:
  virtual ~TDiskOpener() = default;
  virtual std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) = 0;
  // Gets back the disk file a piece ended on once the piece was read
  // completely and checked, so that the next piece on the same disk can be
  // read without opening it again.  By default it is closed.
  virtual void DiskDone(std::int32_t /*disk*/, std::unique_ptr<SeekableSource> /*file*/) {}
};

// Where the file data lie: the setup disks, or the single setup file.
class TFileDataSource {
 public:
  explicit TFileDataSource(TDiskOpener& disks) : disks_(&disks) {}
  TFileDataSource(SeekableSource& singleFile, std::uint64_t fileDataOffset)
      : single_(&singleFile), fileDataOffset_(fileDataOffset) {}

  bool SingleFile() const { return single_ != nullptr; }
  TDiskOpener* Disks() const { return disks_; }
  SeekableSource* Single() const { return single_; }
  std::uint64_t FileDataOffset() const { return fileDataOffset_; }

 private:
  TDiskOpener* disks_ = nullptr;
  SeekableSource* single_ = nullptr;
  std::uint64_t fileDataOffset_ = 0;
};

// Called with the number of compressed bytes after each read that got some
// (at most kInflateBufferSize): the installation advances its gauge there
// and lets window messages through; it may raise to cancel.
using TReadProgress = std::function<void(std::size_t)>;

// Verifies the header of disk file number `number` and leaves its position
// at 12.  Raises ESourceDamaged.
void CheckDiskHeader(SeekableSource& disk, std::int32_t number);

// Decompresses one file's data into `dest`, checking its length and its
// Adler-32.  Raises ESourceDamaged for any damage (also a data item that
// points nowhere), EInOutError for failures of the file layer, and whatever
// the disk opener or `progress` raise.
void CopyFileData(const TFileDataSource& source, const TFileItem& fileItem,
                  const TFileDataItem& dataItem, ByteSink& dest,
                  const TReadProgress& progress = TReadProgress());

// One file's contents, compressed: the stream of a file data piece and the
// values of its file item.
struct TCompressedFile {
  std::string Stream;  // the zlib stream
  std::uint64_t UnpackedSize = 0;
  std::uint32_t Checksum = 1;  // Adler-32 of the contents
};

// Compresses everything `contents` delivers as one zlib stream at `level`
// (0..9).  Needs no writer, so independent files can be compressed at the
// same time.  The result depends only on the bytes and the level, not on how
// the source hands them out.  Raises qz::Exception for a level out of range,
// EZlibInternalError, EOutOfMemory, and whatever `contents` raises.
TCompressedFile CompressFileData(ByteSource& contents, int level);

// Makes the disk files for the writer.
class TDiskSinkFactory {
 public:
  virtual ~TDiskSinkFactory() = default;
  virtual std::unique_ptr<ByteSink> CreateDisk(std::int32_t disk) = 0;
};

// Writes file data pieces, the counterpart of CopyFileData.
class TFileDataWriter {
 public:
  // Disk layout: SETUP.1, SETUP.2, ... each at most `diskSizeLimit` bytes
  // (0: no limit other than the 2 GB the signed 32-bit offsets allow).
  // Raises qz::Exception for a limit that leaves no room for the header, a
  // data marker and one byte, or above 2 GB.
  TFileDataWriter(TDiskSinkFactory& disks, std::uint32_t diskSizeLimit);
  // Single-file layout: pieces go to `sink` from its current position, which
  // is the FileDataOffset the loader is given.
  explicit TFileDataWriter(ByteSink& sink);
  ~TFileDataWriter();
  TFileDataWriter(const TFileDataWriter&) = delete;
  TFileDataWriter& operator=(const TFileDataWriter&) = delete;

  // Writes `file` as the next piece, sets UnpackedSize, StoredSize and
  // Checksum of `item` and returns where the piece lies.  Raises
  // qz::Exception, before writing anything, when a size does not fit the
  // record's 32-bit fields.
  TFileDataItem AddCompressed(const TCompressedFile& file, TFileItem& item);
  // AddCompressed of `contents` compressed at level 9.
  TFileDataItem AddFile(ByteSource& contents, TFileItem& item);
  // A piece written while its stream is made, for streams too large to hold
  // in memory: BeginPiece, the stream in portions of any size through
  // AddStreamPart, then EndPiece with the size and Adler-32 of the contents,
  // which sets the fields of `item` as AddCompressed does.  AddStreamPart
  // raises qz::Exception when the stream outgrows the 32-bit StoredSize,
  // EndPiece when the contents outgrow UnpackedSize.
  void BeginPiece();
  void AddStreamPart(const void* data, std::size_t size);
  TFileDataItem EndPiece(std::uint64_t unpackedSize, std::uint32_t checksum, TFileItem& item);
  // Completes the header of the last disk.  Must be called once at the end.
  void Finish();
  // Number of disk files made so far (0 in the single-file layout).
  std::int32_t DiskCount() const { return disk_; }

 private:
  void NextDisk();
  void EnsureRoom(std::uint32_t bytes);
  void WriteSpanning(const char* data, std::size_t size);
  void CloseDisk();

  TDiskSinkFactory* factory_ = nullptr;
  std::unique_ptr<ByteSink> disk_sink_;
  ByteSink* sink_ = nullptr;  // where bytes go now
  std::uint32_t limit_;
  std::uint32_t position_ = 0;  // offset in the current disk (or data area)
  std::int32_t disk_ = 0;       // current disk number, 0 before the first
  TFileDataItem piece_{};       // the piece being written
  std::uint64_t pieceStored_ = 0;
};

}  // namespace qz
