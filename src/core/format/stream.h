// Sources and sinks of bytes for the file formats.  The readers and writers
// work on these interfaces so that the Windows programs can feed them from
// their own file handles, and the tools and tests from std::FILE or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qz {

// Sequential input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes into `buffer` and returns how many were read;
  // 0 only at the end of the data.  A failing read raises EInOutError.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
};

// Input that can be positioned: disk files and the single setup file.
class SeekableSource : public ByteSource {
 public:
  // Total size in bytes.
  virtual std::uint64_t Size() = 0;
  // Moves to `offset` from the start.  Past the end there is nothing to
  // read (a memory source refuses such an offset with EInOutError).
  virtual void Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Position() = 0;
};

// Sequential output that can go back to fill in a header.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes or raises EInOutError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual void Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Position() = 0;
};

// Reads exactly `count` bytes; fewer raise EInOutError "Read beyond end of file".
void ReadExact(ByteSource& source, void* buffer, std::size_t count);

// Reads as much of `count` bytes as `source` still has; returns how many.
std::size_t ReadAvailable(ByteSource& source, void* buffer, std::size_t count);

// Bytes held in memory (not owned).
class MemorySource : public SeekableSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit MemorySource(std::string_view bytes) : MemorySource(bytes.data(), bytes.size()) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Size() override { return size_; }
  void Seek(std::uint64_t offset) override;
  std::uint64_t Position() override { return pos_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Output into a byte string; writing after a seek overwrites, writing past
// the end grows it.
class MemorySink : public ByteSink {
 public:
  void Write(const void* buffer, std::size_t count) override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Position() override { return pos_; }
  const std::string& Bytes() const { return bytes_; }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Output that is only counted: for checking data without keeping them.
class CountingSink : public ByteSink {
 public:
  void Write(const void*, std::size_t count) override { size_ += count; }
  void Seek(std::uint64_t offset) override { size_ = offset; }
  std::uint64_t Position() override { return size_; }

 private:
  std::uint64_t size_ = 0;
};

// Gathers the writes for `sink` in `buffer` (not owned: one buffer can
// serve many files without fresh memory for each) into writes of up to
// `capacity` bytes: the file layer then sees a few large writes instead of
// many small ones.  Flush() passes on what is gathered; the destructor does
// not, so that a failing write raises where it can be reported.
class BufferedSink : public ByteSink {
 public:
  BufferedSink(ByteSink& sink, unsigned char* buffer, std::size_t capacity);
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;
  void Write(const void* buffer, std::size_t count) override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Position() override { return sink_.Position() + used_; }
  void Flush();

 private:
  ByteSink& sink_;
  unsigned char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// A file opened through the C library; closed by the destructor.  Offsets
// are limited to what `long` holds (2 GB on Windows), far above any setup
// file, so one code path serves both builds.
class StdFile : public SeekableSource, public ByteSink {
 public:
  enum class Mode { kRead, kCreate };
  // Opens `path`; kCreate replaces an existing file.  Raises EInOutError.
  StdFile(const std::string& path, Mode mode);
  ~StdFile() override;
  StdFile(const StdFile&) = delete;
  StdFile& operator=(const StdFile&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Size() override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Position() override;
  void Write(const void* buffer, std::size_t count) override;
  // Closes the file and reports a failure of the final flush; the destructor
  // closes silently when this was not called.
  void Close();

 private:
  std::string path_;
  std::FILE* file_;
};

}  // namespace qz
