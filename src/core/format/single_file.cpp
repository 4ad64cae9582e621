/*
 * Builds, encodes and verifies the trailer that describes a setup packed into one file, and checks
 * the parts it points to. On the writing side, MakeSingleFileTrailer lays out the parts and
 * EncodeSingleFileTrailer turns the result into bytes. On the reading side, ReadSingleFileTrailer
 * yields the part table, whose entries then go to CheckSingleFilePart. Failures on reading are
 * sorted into two kinds: incomplete, when bytes seem to be missing, and damaged, when the contents
 * contradict each other.
 */
#include "core/format/single_file.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace qz {
namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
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
    // Compared in 64 bits before narrowing, so a large size is not truncated where size_t has 32
    // bits. A size of 150000 is read as 65536, 65536 and 18928 bytes.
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
  // The first operand widens the whole sum to 64 bits; in 32 bits an oversized total could wrap
  // and pass the limit. The check comes before the part offsets, which are added in 32 bits.
  const std::uint64_t total =
      std::uint64_t{setupOffset} + setupSize + dataSize + infoSize + kSingleFileTrailerSize;
  if (total > kSingleFileMaxSize) {
    throw Exception("the single setup file would be " + Number(total) +
                    " bytes; it holds at most " + Number(kSingleFileMaxSize));
  }
  TSingleFileTrailer t;
  t.Setup = {setupOffset, setupSize, setupCrc};
  // Each part starts where the previous one ends: a setup offset of 1000 with sizes 500, 200 and
  // 50 puts Data at 1500, Info at 1700 and the trailer at 1750.
  t.Data = {setupOffset + setupSize, dataSize, dataCrc};
  t.Info = {t.Data.Offset + dataSize, infoSize, infoCrc};
  t.FileSize = static_cast<std::uint32_t>(total);
  return t;
}

std::string EncodeSingleFileTrailer(const TSingleFileTrailer& t) {
  // Starting from zeros matters because bytes not written below stay zero, and the reader rejects
  // a reserved byte that is not.
  std::string bytes(kSingleFileTrailerSize, '\0');
  char* p = bytes.data();
  std::memcpy(p, kSingleFileSignature, sizeof kSingleFileSignature);
  PutU32(p + kTrailerVersionAt, kSingleFileVersion);
  const TSingleFilePart* parts[] = {&t.Setup, &t.Data, &t.Info};
  for (int i = 0; i < 3; ++i) {
    // A part entry takes 12 bytes: offset, size, CRC. For Data (i = 1) they land 12, 16 and 20
    // bytes behind kTrailerPartsAt.
    PutU32(p + kTrailerPartsAt + 12 * i, parts[i]->Offset);
    PutU32(p + kTrailerPartsAt + 4 + 12 * i, parts[i]->Size);
    PutU32(p + kTrailerPartsAt + 8 + 12 * i, parts[i]->Crc);
  }
  PutU32(p + kTrailerFileSizeAt, t.FileSize);
  // Must come last, as the checksum covers all bytes in front of its own field.
  PutU32(p + kTrailerCrcAt, Crc32(0, p, kTrailerCrcAt));
  return bytes;
}

TSingleFileTrailer ReadSingleFileTrailer(SeekableSource& file, TCertificateTable* certificates) {
  TLocatedTrailer located;
  LocateSingleFileTrailer(
      file.Size(),
      [&file](std::uint64_t offset, void* buffer, std::uint32_t count) {
        file.Seek(offset);
        // A short read leaves the callback as an exception, so it has no false result to return.
        ReadExact(file, buffer, count);
        return true;
      },
      located);
  // Handed over before the fault is examined, so the caller has the table even when the trailer is
  // rejected.
  if (certificates != nullptr) {
    *certificates = located.Certificates;
  }
  // The messages use the end position found by the search, which with a certificate table lies
  // before the end of the file.
  const std::uint64_t size = located.End;
  const unsigned char* p = located.Bytes;
  const TSingleFileTrailer& t = located.Trailer;
  switch (located.Fault) {
    case TTrailerFault::kNone:
      return t;
    case TTrailerFault::kTooShort:
      Incomplete("the file is " + Number(size) + " bytes, too short for the trailer");
    case TTrailerFault::kNoSignature:
      Incomplete(std::string("no trailer ") +
                 (located.Certificates.Size != 0 ? "before the certificate table"
                                                 : "at the end of the file") +
                 " (offset " + Number(size - kSingleFileTrailerSize) + ")");
    case TTrailerFault::kChecksum:
      Damaged("trailer checksum differs");
    case TTrailerFault::kVersion:
      Damaged("trailer version " + Number(TrailerU32(p + kTrailerVersionAt)) + " is not " +
              Number(kSingleFileVersion));
    case TTrailerFault::kReserved: {
      // Finds the first nonzero reserved byte for the message; the loop relies on kReserved being
      // reported only when there is one.
      unsigned i = kTrailerReservedAt;
      while (p[i] == 0) {
        ++i;
      }
      Damaged("reserved trailer byte " + Number(i) + " is not zero");
    }
    case TTrailerFault::kTooLarge:
      Damaged("file size " + Number(t.FileSize) + " in the trailer is 2 GB or more");
    case TTrailerFault::kEmptyPart:
      Damaged("the loader, the setup program or the setup information is empty");
    case TTrailerFault::kNotInOrder:
      Damaged("the parts do not lie one behind the other up to the trailer");
    case TTrailerFault::kShorter:
      Incomplete("the file is " + Number(size) + " bytes, the trailer says " + Number(t.FileSize));
    // Too many bytes cannot mean a file cut short, so this case leaves the switch and ends as
    // damaged, unlike kShorter.
    case TTrailerFault::kLonger:
      break;
  }
  Damaged("the file is " + Number(size) + " bytes, the trailer says " + Number(t.FileSize));
}

// Reads from the current position without seeking. Passing the result for earlier bytes as `crc`
// continues that checksum; a size of 0 returns it unchanged.
std::uint32_t Crc32Of(ByteSource& source, std::uint64_t size, std::uint32_t crc) {
  return CrcCopy(source, size, crc, nullptr);
}

void CheckSingleFilePart(SeekableSource& file, const TSingleFilePart& part, const char* name,
                         ByteSink* dest) {
  // Tested before seeking, so that a part cut off by the end of the file is reported as incomplete
  // and not as a read error.
  if (!SingleFilePartInside(part, file.Size())) {
    Incomplete(std::string(name) + " at " + Number(part.Offset) + " (" + Number(part.Size) +
               " bytes) reaches past the end of the file");
  }
  file.Seek(part.Offset);
  // `dest` receives the bytes while they are being summed. When the checksum then differs, the
  // sink already holds the whole part, and the caller must discard it.
  const std::uint32_t crc = CrcCopy(file, part.Size, 0, dest);
  if (crc != part.Crc) {
    Damaged(std::string(name) + " at " + Number(part.Offset) + ": checksum differs");
  }
}

}  // namespace qz
