#include "core/format/single_file.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace qz {
namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}

std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  }
  return v;
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

[[noreturn]] void Damaged(const std::string& what) {
  throw ESingleFileError(ESingleFileError::Kind::kDamaged, what);
}

[[noreturn]] void Incomplete(const std::string& what) {
  throw ESingleFileError(ESingleFileError::Kind::kIncomplete, what);
}

std::string Number(std::uint64_t n) {
  return std::to_string(n);
}

// CRC-32 of the next `size` bytes of `source`, copied to `dest` when given.
std::uint32_t CrcCopy(ByteSource& source, std::uint64_t size, std::uint32_t crc, ByteSink* dest) {
  std::vector<char> buffer(kCopyBufferSize);
  while (size > 0) {
    const std::size_t want = size < buffer.size() ? static_cast<std::size_t>(size) : buffer.size();
    ReadExact(source, buffer.data(), want);
    crc = Crc32(crc, buffer.data(), want);
    if (dest != nullptr) {
      dest->Write(buffer.data(), want);
    }
    size -= want;
  }
  return crc;
}

}  // namespace

TSingleFileTrailer MakeSingleFileTrailer(std::uint32_t setupOffset, std::uint32_t setupSize,
                                         std::uint32_t setupCrc, std::uint32_t dataSize,
                                         std::uint32_t dataCrc, std::uint32_t infoSize,
                                         std::uint32_t infoCrc) {
  const std::uint64_t total =
      std::uint64_t{setupOffset} + setupSize + dataSize + infoSize + kSingleFileTrailerSize;
  if (total > kSingleFileMaxSize) {
    throw Exception("the single setup file would be " + Number(total) +
                    " bytes; it holds at most " + Number(kSingleFileMaxSize));
  }
  TSingleFileTrailer t;
  t.Setup = {setupOffset, setupSize, setupCrc};
  t.Data = {setupOffset + setupSize, dataSize, dataCrc};
  t.Info = {t.Data.Offset + dataSize, infoSize, infoCrc};
  t.FileSize = static_cast<std::uint32_t>(total);
  return t;
}

std::string EncodeSingleFileTrailer(const TSingleFileTrailer& t) {
  std::string bytes(kSingleFileTrailerSize, '\0');
  char* p = bytes.data();
  std::memcpy(p, kSingleFileSignature, sizeof kSingleFileSignature);
  PutU32(p + 8, kSingleFileVersion);
  const TSingleFilePart* parts[] = {&t.Setup, &t.Data, &t.Info};
  for (int i = 0; i < 3; ++i) {
    PutU32(p + 12 + 12 * i, parts[i]->Offset);
    PutU32(p + 16 + 12 * i, parts[i]->Size);
    PutU32(p + 20 + 12 * i, parts[i]->Crc);
  }
  PutU32(p + 48, t.FileSize);
  PutU32(p + 60, Crc32(0, p, 60));
  return bytes;
}

TSingleFileTrailer ReadSingleFileTrailer(SeekableSource& file) {
  const std::uint64_t size = file.Size();
  if (size < kSingleFileTrailerSize) {
    Incomplete("the file is " + Number(size) + " bytes, too short for the trailer");
  }
  char p[kSingleFileTrailerSize];
  file.Seek(size - kSingleFileTrailerSize);
  ReadExact(file, p, sizeof p);
  if (std::memcmp(p, kSingleFileSignature, sizeof kSingleFileSignature) != 0) {
    Incomplete("no trailer at the end of the file (offset " + Number(size - sizeof p) + ")");
  }
  if (GetU32(p + 60) != Crc32(0, p, 60)) {
    Damaged("trailer checksum differs");
  }
  if (GetU32(p + 8) != kSingleFileVersion) {
    Damaged("trailer version " + Number(GetU32(p + 8)) + " is not " + Number(kSingleFileVersion));
  }
  for (int i = 52; i < 60; ++i) {
    if (p[i] != 0) {
      Damaged("reserved trailer byte " + Number(static_cast<unsigned>(i)) + " is not zero");
    }
  }
  TSingleFileTrailer t;
  TSingleFilePart* parts[] = {&t.Setup, &t.Data, &t.Info};
  for (int i = 0; i < 3; ++i) {
    parts[i]->Offset = GetU32(p + 12 + 12 * i);
    parts[i]->Size = GetU32(p + 16 + 12 * i);
    parts[i]->Crc = GetU32(p + 20 + 12 * i);
  }
  t.FileSize = GetU32(p + 48);

  if (t.FileSize > kSingleFileMaxSize) {
    Damaged("file size " + Number(t.FileSize) + " in the trailer is 2 GB or more");
  }
  if (t.Setup.Offset == 0 || t.Setup.Size == 0 || t.Info.Size == 0) {
    Damaged("the loader, the setup program or the setup information is empty");
  }
  // 64-bit sums: no field can wrap another into place.
  const std::uint64_t setupEnd = std::uint64_t{t.Setup.Offset} + t.Setup.Size;
  const std::uint64_t dataEnd = std::uint64_t{t.Data.Offset} + t.Data.Size;
  const std::uint64_t infoEnd = std::uint64_t{t.Info.Offset} + t.Info.Size;
  if (t.Data.Offset != setupEnd || t.Info.Offset != dataEnd ||
      infoEnd + kSingleFileTrailerSize != t.FileSize) {
    Damaged("the parts do not lie one behind the other up to the trailer");
  }
  if (size < t.FileSize) {
    // Only a trailer that survived a cut: the parts are gone, whatever it says.
    Incomplete("the file is " + Number(size) + " bytes, the trailer says " + Number(t.FileSize));
  }
  if (size != t.FileSize) {
    Damaged("the file is " + Number(size) + " bytes, the trailer says " + Number(t.FileSize));
  }
  return t;
}

std::uint32_t Crc32Of(ByteSource& source, std::uint64_t size, std::uint32_t crc) {
  return CrcCopy(source, size, crc, nullptr);
}

void CheckSingleFilePart(SeekableSource& file, const TSingleFilePart& part, const char* name,
                         ByteSink* dest) {
  if (std::uint64_t{part.Offset} + part.Size > file.Size()) {
    Incomplete(std::string(name) + " at " + Number(part.Offset) + " (" + Number(part.Size) +
               " bytes) reaches past the end of the file");
  }
  file.Seek(part.Offset);
  const std::uint32_t crc = CrcCopy(file, part.Size, 0, dest);
  if (crc != part.Crc) {
    Damaged(std::string(name) + " at " + Number(part.Offset) + ": checksum differs");
  }
}

}  // namespace qz
