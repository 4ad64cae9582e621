// The builder's side of the file data: compressing one file's contents on
// its own (so that independent files can be compressed at the same time)
// and laying the finished streams out as pieces on the setup disk files.
//
// The layout is the one CopyFileData reads (see core/format/file_data.h):
// the data marker and the first byte of the stream always share a disk;
// a stream that reaches a disk's limit continues at offset 12 of the next
// disk.  With compression level 9 the bytes equal those of TFileDataWriter.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/file_data.h"
#include "core/format/records.h"
#include "core/format/stream.h"

namespace qz {

// One file's contents, compressed.
struct TCompressedFile {
  std::string Stream;  // the zlib stream
  std::uint64_t UnpackedSize = 0;
  std::uint32_t Checksum = 1;  // Adler-32 of the contents
};

// Compresses everything `contents` delivers as one zlib stream at `level`
// (0..9).  The result depends only on the bytes and the level, not on how
// the source hands them out.  Raises EZlibInternalError, EOutOfMemory, and
// whatever `contents` raises.
TCompressedFile CompressFileData(ByteSource& contents, int level);

class TPieceWriter {
 public:
  // Disks of at most `diskSizeLimit` bytes (0: the 2 GB that the signed
  // 32-bit offsets allow).  Raises qz::Exception for a limit that leaves no
  // room for the disk header, a data marker and one byte, or above 2 GB.
  TPieceWriter(TDiskSinkFactory& disks, std::uint32_t diskSizeLimit);
  ~TPieceWriter();
  TPieceWriter(const TPieceWriter&) = delete;
  TPieceWriter& operator=(const TPieceWriter&) = delete;

  // Writes `file` as the next piece; sets UnpackedSize, StoredSize and
  // Checksum of `item` and returns where the piece lies.  Raises
  // qz::Exception when a size does not fit the record's 32-bit fields.
  TFileDataItem AddPiece(const TCompressedFile& file, TFileItem& item);
  // Completes the header of the last disk; once, at the end.
  void Finish();
  std::int32_t DiskCount() const { return disk_; }

 private:
  void NextDisk();
  void EnsureRoom(std::uint32_t bytes);
  void Write(const char* data, std::size_t size);
  void CloseDisk();

  TDiskSinkFactory& factory_;
  std::unique_ptr<ByteSink> sink_;
  std::uint32_t limit_;
  std::uint32_t position_ = 0;
  std::int32_t disk_ = 0;
};

}  // namespace qz
