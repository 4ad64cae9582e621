/*
 * Moves bytes between the format code and memory or C library files behind the source and sink
 * interfaces. ReadExact and ReadAvailable loop over a source's short reads, one treating an early
 * end as an error and the other as a result. Failures surface as EInOutError; those of StdFile
 * carry the path and the errno text. BufferedSink sits in front of another sink and needs a final
 * Flush, or the bytes still gathered are lost.
 */
#include "core/format/stream.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/format/errors.h"
#include "core/format/in_out_texts.h"

namespace qz {
namespace {

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int code) {
  throw EInOutError(what + " \"" + path + "\": " + std::strerror(code), code);
}

}  // namespace

// A source may return fewer bytes than asked, so only a read of 0 counts as the end. When this
// raises, the bytes before the end are already in `buffer` and consumed from the source.
void ReadExact(ByteSource& source, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const std::size_t got = source.Read(out, count);
    if (got == 0) {
      throw EInOutError(kReadBeyondEndText);
    }
    out += got;
    count -= got;
  }
}

std::size_t ReadAvailable(ByteSource& source, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = source.Read(out + done, count - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

std::size_t MemorySource::Read(void* buffer, std::size_t count) {
  // Seek refuses offsets above size_, so pos_ never passes it and the subtraction cannot wrap.
  const std::size_t n = std::min(count, size_ - pos_);
  if (n > 0) {
    std::memcpy(buffer, data_ + pos_, n);
  }
  pos_ += n;
  return n;
}

void MemorySource::Seek(std::uint64_t offset) {
  if (offset > size_) {
    throw EInOutError("Seek beyond end of file");
  }
  pos_ = static_cast<std::size_t>(offset);
}

void MemorySink::Write(const void* buffer, std::size_t count) {
  if (count == 0) {
    return;
  }
  // Grows only by what sticks out: with 10 bytes held and pos_ at 8, writing 4 overwrites two and
  // extends the string to 12.
  if (bytes_.size() < pos_ + count) {
    bytes_.resize(pos_ + count);
  }
  std::memcpy(&bytes_[pos_], buffer, count);
  pos_ += count;
}

void MemorySink::Seek(std::uint64_t offset) {
  if (offset > bytes_.size()) {
    throw EInOutError("Seek beyond end of file");
  }
  pos_ = static_cast<std::size_t>(offset);
}

StdFile::StdFile(const std::string& path, Mode mode)
    : path_(path), file_(std::fopen(path.c_str(), mode == Mode::kRead ? "rb" : "w+b")) {
  if (file_ == nullptr) {
    RaiseFileError("Cannot open", path_, errno);
  }
}

StdFile::~StdFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

void StdFile::Close() {
  std::FILE* f = file_;
  // Cleared before fclose, so the destructor does not close the file again when this raises; a
  // second Close does nothing.
  file_ = nullptr;
  if (f != nullptr && std::fclose(f) != 0) {
    RaiseFileError("Cannot close", path_, errno);
  }
}

std::size_t StdFile::Read(void* buffer, std::size_t count) {
  const std::size_t got = std::fread(buffer, 1, count, file_);
  // A short count without the error flag is just the end of the file.
  if (got < count && std::ferror(file_)) {
    RaiseFileError("Cannot read", path_, errno);
  }
  return got;
}

// Measures by moving to the end, then restores the position, so it can be called between reads.
std::uint64_t StdFile::Size() {
  const long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
    RaiseFileError("Cannot seek in", path_, errno);
  }
  const long size = std::ftell(file_);
  if (size < 0 || std::fseek(file_, here, SEEK_SET) != 0) {
    RaiseFileError("Cannot seek in", path_, errno);
  }
  return static_cast<std::uint64_t>(size);
}

void StdFile::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(LONG_MAX)) {
    throw EInOutError("Seek beyond end of file");
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    RaiseFileError("Cannot seek in", path_, errno);
  }
}

std::uint64_t StdFile::Position() {
  const long here = std::ftell(file_);
  if (here < 0) {
    RaiseFileError("Cannot seek in", path_, errno);
  }
  return static_cast<std::uint64_t>(here);
}

void StdFile::Write(const void* buffer, std::size_t count) {
  if (count > 0 && std::fwrite(buffer, 1, count, file_) != count) {
    RaiseFileError("Cannot write", path_, errno);
  }
}

BufferedSink::BufferedSink(ByteSink& sink, unsigned char* buffer, std::size_t capacity)
    : sink_(sink), buffer_(buffer), capacity_(capacity) {}

void BufferedSink::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    // Going straight to the sink is allowed only with an empty buffer, or bytes would overtake
    // gathered ones. With capacity 8 and 6 bytes held, a write of 20 first fills 2 and flushes,
    // then passes 18 on directly.
    if (used_ == 0 && count >= capacity_) {
      sink_.Write(in, count);  // nothing to gather it with
      return;
    }
    const std::size_t n = count < capacity_ - used_ ? count : capacity_ - used_;
    std::memcpy(buffer_ + used_, in, n);
    used_ += n;
    in += n;
    count -= n;
    if (used_ == capacity_) {
      Flush();
    }
  }
}

void BufferedSink::Seek(std::uint64_t offset) {
  // The gathered bytes belong at the old position, so they must go out before the sink moves.
  Flush();
  sink_.Seek(offset);
}

void BufferedSink::Flush() {
  if (used_ != 0) {
    const std::size_t n = used_;
    // Reset first: if the write raises, a later Flush does not send the same bytes twice.
    used_ = 0;
    sink_.Write(buffer_, n);
  }
}

}  // namespace qz
