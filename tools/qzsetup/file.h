// The tool's files through the C library, opened by their paths as the
// file system spells them (wide on Windows, so that any name works), with
// 64-bit offsets everywhere.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/types.h>  // off_t
#endif

#include "core/format/errors.h"
#include "core/format/stream.h"

namespace qz::tool {

// Raises EInOutError naming the file for every failure.
class File : public SeekableSource, public ByteSink {
 public:
  File(const std::filesystem::path& path, bool create) : name_(path.u8string()) {
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), create ? L"wb" : L"rb");
#else
    file_ = std::fopen(path.c_str(), create ? "wb" : "rb");
#endif
    if (file_ == nullptr) {
      Fail();
    }
  }
  ~File() override {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::fread(buffer, 1, count, file_);
    if (n < count && std::ferror(file_)) {
      Fail();
    }
    return n;
  }
  std::uint64_t Size() override {
    const std::uint64_t here = Position();
    Seek64(0, SEEK_END);
    const std::uint64_t size = Position();
    Seek(here);
    return size;
  }
  void Seek(std::uint64_t offset) override {
    Seek64(static_cast<std::int64_t>(offset), SEEK_SET);
  }
  std::uint64_t Position() override {
#ifdef _WIN32
    const std::int64_t pos = _ftelli64(file_);
#else
    const std::int64_t pos = ftello(file_);
#endif
    if (pos < 0) {
      Fail();
    }
    return static_cast<std::uint64_t>(pos);
  }
  void Write(const void* buffer, std::size_t count) override {
    if (std::fwrite(buffer, 1, count, file_) != count) {
      Fail();
    }
  }
  const std::string& Name() const {
    return name_;
  }
  // Closes the file and reports a failure of the final flush.
  void Close() {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
      Fail();
    }
  }

 private:
  void Seek64(std::int64_t offset, int whence) {
#ifdef _WIN32
    const int result = _fseeki64(file_, offset, whence);
#else
    const int result = fseeko(file_, static_cast<off_t>(offset), whence);
#endif
    if (result != 0) {
      Fail();
    }
  }
  [[noreturn]] void Fail() {
    const int code = errno;
    throw EInOutError(name_ + ": " + std::strerror(code), code);
  }

  std::string name_;
  std::FILE* file_;
};

}  // namespace qz::tool
