// The single setup file: one executable that carries everything a setup
// needs, found through a trailer at the end of the file.
//
//   [loader program][setup program][file data][setup information][trailer]
//
// The file data and the setup information are the bytes of SETUP.1 (with
// its disk header; setup does not read it in this layout) and SETUP.0 of a
// one-disk build.  The loader starts the setup program with
//   /SL "<file>" <InfoOffset> <DataOffset>
// so setup reads its information at InfoOffset and each piece at
// DataOffset + the piece's DataOffset.
//
// The trailer's layout and its checks are in core/format/single_file_trailer.h;
// this file reads and writes it with messages for tools and tests.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/errors.h"
#include "core/format/single_file_trailer.h"
#include "core/format/stream.h"

namespace qz {

// A single file that cannot be used.  kIncomplete: no trailer at the end, or
// the file is shorter than the trailer says (a download that stopped early);
// kDamaged: a trailer or part that does not hold together or whose checksum
// differs.  The message says for tools what is wrong and where; the loader
// shows its own text per kind.
class ESingleFileError : public Exception {
 public:
  enum class Kind { kIncomplete, kDamaged };
  ESingleFileError(Kind kind, const std::string& message) : Exception(message), kind_(kind) {}
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

// The trailer of parts laid out one behind the other from `setupOffset`:
// setup program, file data, setup information.  Raises qz::Exception when
// the file would reach 2 GB.
TSingleFileTrailer MakeSingleFileTrailer(std::uint32_t setupOffset, std::uint32_t setupSize,
                                         std::uint32_t setupCrc, std::uint32_t dataSize,
                                         std::uint32_t dataCrc, std::uint32_t infoSize,
                                         std::uint32_t infoCrc);

// The 64 bytes of the trailer.
std::string EncodeSingleFileTrailer(const TSingleFileTrailer& trailer);

// Reads and checks the trailer at the end of `file`, or in front of the
// certificate table of a signed file (LocateSingleFileTrailer): its layout,
// not the parts' checksums.  Sets `certificates` when given (size 0: the
// file is not signed).  Raises ESingleFileError.
TSingleFileTrailer ReadSingleFileTrailer(SeekableSource& file,
                                         TCertificateTable* certificates = nullptr);

// Reads one part of `file`, copying it to `dest` when given, and checks its
// CRC-32.  `name` names the part in the message.  Raises ESingleFileError
// (kIncomplete when the file ends inside the part, kDamaged for a wrong
// checksum) and whatever the file and `dest` raise.
void CheckSingleFilePart(SeekableSource& file, const TSingleFilePart& part, const char* name,
                         ByteSink* dest = nullptr);

// CRC-32 of the next `size` bytes of `source`, continuing `crc` (start with
// 0).  Raises EInOutError when they end early.
std::uint32_t Crc32Of(ByteSource& source, std::uint64_t size, std::uint32_t crc = 0);

}  // namespace qz
