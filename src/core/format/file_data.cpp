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

}  // namespace qz
