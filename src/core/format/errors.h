// Exceptions of the file formats.  Every failure is an exception carrying a
// message text; callers catch the class they can handle and show the text of
// the rest.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace qz {

// The general exception class: every exception of the program derives from it.
class Exception : public Error {
 public:
  // A view, so that a literal text makes no string of its own where it is thrown.
  explicit Exception(std::string_view message) : Error(message) {}
};

// Input/output failure of the file layer (open, read, write, seek, close).
// A read that ends early carries "Read beyond end of file".
class EInOutError : public Exception {
 public:
  explicit EInOutError(std::string_view message, int code = 0) : Exception(message), code_(code) {}
  // Error code of the system or C library, 0 when there is none.
  int Code() const { return code_; }

 private:
  int code_;
};

// Memory ran out (also inside zlib).
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

class EZlibError : public Exception {
 public:
  using Exception::Exception;
};

// Any mismatch of a checked block or of a compressed stream.
class EZlibDataError : public EZlibError {
 public:
  EZlibDataError() : EZlibError("zlib: Compressed data is corrupted") {}
};

// A zlib result the program does not expect.
class EZlibInternalError : public EZlibError {
 public:
  explicit EZlibInternalError(int code)
      : EZlibError("zlib: Internal error. Code " + std::to_string(code)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// A file that is not what its signature or structure says: a wrong signature,
// an uninstall log that does not hold together.  The text names the offset.
class EFormatError : public Exception {
 public:
  using Exception::Exception;
};

// The file data of one file on the setup disks (or in the single setup file)
// is damaged: wrong disk header, missing data marker, wrong length or
// checksum, data that end early.
// The message is always the one the user sees; Detail() says for tools and
// logs what exactly is wrong and where.
class ESourceDamaged : public Exception {
 public:
  explicit ESourceDamaged(std::string detail = std::string())
      : Exception("源文件已破损"), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace qz
