// The trailer of the single setup file and the rules that decide whether it
// can be used.  Header-only and freestanding (no standard library beyond
// <cstdint>, no exceptions, no allocation): the loader, which runs with no
// C runtime, decides with the very code the builder's inspector and the
// tests use (core/format/single_file.h puts messages and file access on top).
//
// Trailer, the last 64 bytes of the file (of a signed file: the last 64
// before its certificate table and the padding in front of it; see
// LocateSingleFileTrailer), little-endian:
//  0  8  signature      "qzsfx32" + 0x1A
//  8  4  uint32 version 1
// 12  4  setup offset   (= size of the loader program, > 0)
// 16  4  setup size     (> 0)
// 20  4  setup CRC-32
// 24  4  data offset    (= setup offset + setup size)
// 28  4  data size
// 32  4  data CRC-32
// 36  4  info offset    (= data offset + data size)
// 40  4  info size      (> 0)
// 44  4  info CRC-32
// 48  4  file size      (= info offset + info size + 64, below 2 GB)
// 52  8  reserved, zero
// 60  4  CRC-32 of bytes 0..59
// Offsets are below 2 GB because setup reads them as signed 32-bit numbers.
#pragma once

#include <zlib.h>

#include <cstdint>

namespace qz {

inline constexpr char kSingleFileSignature[8] = {'q', 'z', 's', 'f', 'x', '3', '2', '\x1A'};
inline constexpr std::uint32_t kSingleFileVersion = 1;
inline constexpr std::uint32_t kSingleFileTrailerSize = 64;
inline constexpr std::uint32_t kSingleFileMaxSize = 0x7FFFFFFF;

// Where the fields lie in the trailer.
inline constexpr std::uint32_t kTrailerVersionAt = 8;
inline constexpr std::uint32_t kTrailerPartsAt = 12;  // setup, data, info: 12 bytes each
inline constexpr std::uint32_t kTrailerFileSizeAt = 48;
inline constexpr std::uint32_t kTrailerReservedAt = 52;
inline constexpr std::uint32_t kTrailerCrcAt = 60;

// One part of the single file.
struct TSingleFilePart {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  std::uint32_t Crc = 0;  // CRC-32 of its bytes
  bool operator==(const TSingleFilePart& o) const {
    return Offset == o.Offset && Size == o.Size && Crc == o.Crc;
  }
};

struct TSingleFileTrailer {
  TSingleFilePart Setup;  // the setup program
  TSingleFilePart Data;   // the file data (FileDataOffset of /SL)
  TSingleFilePart Info;   // the setup information (SetupInfoOffset of /SL)
  std::uint32_t FileSize = 0;
};

// What makes a trailer unusable, in the order the checks are made.
enum class TTrailerFault {
  kNone,
  kTooShort,     // the file is shorter than a trailer
  kNoSignature,  // no trailer at the end: a download that stopped, bytes added behind
  kChecksum,     // the trailer's own CRC-32 differs
  kVersion,      // another version of the layout
  kReserved,     // a reserved byte is not zero
  kTooLarge,     // the file size in the trailer is 2 GB or more
  kEmptyPart,    // the loader, the setup program or the setup information is empty
  kNotInOrder,   // the parts do not lie one behind the other up to the trailer
  kShorter,      // the file is shorter than the trailer says: the parts are gone
  kLonger,       // the file is longer than the trailer says
};

// An unusable file is either incomplete (a download that stopped early) or
// damaged (anything else).
inline bool IsIncomplete(TTrailerFault fault) {
  return fault == TTrailerFault::kTooShort || fault == TTrailerFault::kNoSignature ||
         fault == TTrailerFault::kShorter;
}

inline std::uint32_t TrailerU32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Whether the 8 bytes at `p` are the trailer's signature.
inline bool HasSingleFileSignature(const unsigned char* p) {
  for (std::uint32_t i = 0; i < sizeof kSingleFileSignature; ++i) {
    if (p[i] != static_cast<unsigned char>(kSingleFileSignature[i])) {
      return false;
    }
  }
  return true;
}

// Checks the trailer `bytes`, the last 64 bytes of a file of `fileSize`
// bytes (not looked at when the file is shorter; may then be null), and
// fills `out` from it.  Answers the first fault found, kNone for a trailer
// that holds together; the parts' own checksums are not its business.
inline TTrailerFault DecodeSingleFileTrailer(const unsigned char* bytes, std::uint64_t fileSize,
                                             TSingleFileTrailer& out) {
  if (fileSize < kSingleFileTrailerSize) {
    return TTrailerFault::kTooShort;
  }
  if (!HasSingleFileSignature(bytes)) {
    return TTrailerFault::kNoSignature;
  }
  if (TrailerU32(bytes + kTrailerCrcAt) != crc32(0, bytes, kTrailerCrcAt)) {
    return TTrailerFault::kChecksum;
  }
  if (TrailerU32(bytes + kTrailerVersionAt) != kSingleFileVersion) {
    return TTrailerFault::kVersion;
  }
  for (std::uint32_t i = kTrailerReservedAt; i < kTrailerCrcAt; ++i) {
    if (bytes[i] != 0) {
      return TTrailerFault::kReserved;
    }
  }
  TSingleFilePart* parts[] = {&out.Setup, &out.Data, &out.Info};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const unsigned char* p = bytes + kTrailerPartsAt + 12 * i;
    parts[i]->Offset = TrailerU32(p);
    parts[i]->Size = TrailerU32(p + 4);
    parts[i]->Crc = TrailerU32(p + 8);
  }
  out.FileSize = TrailerU32(bytes + kTrailerFileSizeAt);

  if (out.FileSize > kSingleFileMaxSize) {
    return TTrailerFault::kTooLarge;
  }
  if (out.Setup.Offset == 0 || out.Setup.Size == 0 || out.Info.Size == 0) {
    return TTrailerFault::kEmptyPart;
  }
  // 64-bit sums: no field can wrap another into place.
  const std::uint64_t setupEnd = std::uint64_t{out.Setup.Offset} + out.Setup.Size;
  const std::uint64_t dataEnd = std::uint64_t{out.Data.Offset} + out.Data.Size;
  const std::uint64_t infoEnd = std::uint64_t{out.Info.Offset} + out.Info.Size;
  if (out.Data.Offset != setupEnd || out.Info.Offset != dataEnd ||
      infoEnd + kSingleFileTrailerSize != out.FileSize) {
    return TTrailerFault::kNotInOrder;
  }
  if (fileSize < out.FileSize) {
    // Only a trailer that survived a cut: the parts are gone, whatever it says.
    return TTrailerFault::kShorter;
  }
  if (fileSize != out.FileSize) {
    return TTrailerFault::kLonger;
  }
  return TTrailerFault::kNone;
}

// Whether `part` lies inside a file of `fileSize` bytes; a part that does
// not is cut off (the file is incomplete).
inline bool SingleFilePartInside(const TSingleFilePart& part, std::uint64_t fileSize) {
  return std::uint64_t{part.Offset} + part.Size <= fileSize;
}

// The certificate table of a PE file (its security data directory): where
// an Authenticode signature lies.  Unlike the other data directories it
// gives a file offset, not an address in the image.  A size of 0: none.
struct TCertificateTable {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

// How many of a file's first bytes CertificateTableOf looks at.
inline constexpr std::uint32_t kPeHeadSize = 1024;

inline std::uint32_t PeU16(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}

// Reads the certificate table's directory entry from `head`, the first
// `headSize` bytes of a file.  False when they hold no PE image whose
// optional header, up to that entry, lies inside them.
inline bool CertificateTableOf(const unsigned char* head, std::uint32_t headSize,
                               TCertificateTable& out) {
  constexpr std::uint32_t kNewHeaderAt = 0x3C;  // e_lfanew
  // From the signature "PE\0\0": the file header's SizeOfOptionalHeader,
  // and the optional header, which follows the file header.
  constexpr std::uint32_t kOptionalSizeAt = 20;
  constexpr std::uint32_t kOptionalHeaderAt = 24;
  constexpr std::uint32_t kSecurityEntry = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY
  if (headSize < kNewHeaderAt + 4 || head[0] != 'M' || head[1] != 'Z') {
    return false;
  }
  const std::uint64_t pe = TrailerU32(head + kNewHeaderAt);
  const std::uint64_t optional = pe + kOptionalHeaderAt;
  if (optional + 2 > headSize || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 ||
      head[pe + 3] != 0) {
    return false;
  }
  const std::uint32_t magic = PeU16(head + optional);
  std::uint32_t directoriesAt = 0;  // the count of entries is the field before them
  if (magic == 0x10B) {             // PE32
    directoriesAt = 96;
  } else if (magic == 0x20B) {  // PE32+
    directoriesAt = 112;
  } else {
    return false;
  }
  const std::uint32_t needed = directoriesAt + 8 * (kSecurityEntry + 1);
  if (PeU16(head + pe + kOptionalSizeAt) < needed || optional + needed > headSize ||
      TrailerU32(head + optional + directoriesAt - 4) <= kSecurityEntry) {
    return false;
  }
  const unsigned char* entry = head + optional + directoriesAt + 8 * kSecurityEntry;
  out.Offset = TrailerU32(entry);
  out.Size = TrailerU32(entry + 4);
  return true;
}

// Signing tools pad a file with up to 7 zero bytes, to a multiple of 8,
// before they append the certificate table.
inline constexpr std::uint32_t kSigningPaddingMax = 7;

// Where LocateSingleFileTrailer found the trailer and what it holds.
struct TLocatedTrailer {
  TTrailerFault Fault = TTrailerFault::kTooShort;
  TSingleFileTrailer Trailer;
  unsigned char Bytes[kSingleFileTrailerSize] = {};  // as read; zero when the file is shorter
  std::uint64_t End = 0;           // where the trailer ends: the end of the single file's bytes
  TCertificateTable Certificates;  // the signature that ends the file; size 0: unsigned
};

// Finds and decodes the trailer of a file of `fileSize` bytes:
// `read(offset, buffer, count)` reads exactly `count` bytes at `offset`
// and answers false when it cannot (then so does this; `out` is not
// complete).
//
// The trailer ends the file, unless the file's certificate table lies at its
// very end (a signed file); then the trailer ends at the table, or up to 7
// zero bytes before it.  A table that does not end the file (a signed file
// cut short) is no signature: the file must then end with the trailer, and
// a cut file does not.  The signature "qzsfx32" + 0x1A occurs only once in a
// trailer, so only one of the padding lengths can find it.
template <typename Read>
bool LocateSingleFileTrailer(std::uint64_t fileSize, Read read, TLocatedTrailer& out) {
  out = TLocatedTrailer{};
  unsigned char head[kPeHeadSize];
  const auto headSize = static_cast<std::uint32_t>(fileSize < kPeHeadSize ? fileSize : kPeHeadSize);
  if (headSize > 0 && !read(0, head, headSize)) {
    return false;
  }
  TCertificateTable table;
  std::uint64_t end = fileSize;
  bool isSigned = false;
  if (CertificateTableOf(head, headSize, table) && table.Size != 0 && table.Offset <= fileSize &&
      fileSize - table.Offset == table.Size) {
    out.Certificates = table;
    end = table.Offset;
    isSigned = true;
  }
  unsigned char tail[kSingleFileTrailerSize + kSigningPaddingMax];
  const auto count = static_cast<std::uint32_t>(end < sizeof tail ? end : sizeof tail);
  if (count > 0 && !read(end - count, tail, count)) {
    return false;
  }
  std::uint32_t padding = 0;
  if (isSigned && count >= kSingleFileTrailerSize &&
      !HasSingleFileSignature(tail + count - kSingleFileTrailerSize)) {
    for (std::uint32_t p = 1; p <= kSigningPaddingMax && p + kSingleFileTrailerSize <= count; ++p) {
      if (tail[count - p] != 0) {
        break;  // padding is zeros
      }
      if (HasSingleFileSignature(tail + count - p - kSingleFileTrailerSize)) {
        padding = p;
        break;
      }
    }
  }
  out.End = end - padding;
  if (padding + kSingleFileTrailerSize <= count) {
    for (std::uint32_t i = 0; i < kSingleFileTrailerSize; ++i) {
      out.Bytes[i] = tail[count - padding - kSingleFileTrailerSize + i];
    }
  }
  out.Fault = DecodeSingleFileTrailer(out.Bytes, out.End, out.Trailer);
  return true;
}

}  // namespace qz
