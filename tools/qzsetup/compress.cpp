#include "compress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include <zlib.h>
#ifdef QZ_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "core/format/errors.h"
#include "core/format/stream.h"
#include "file.h"

namespace qz::tool {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWindow = 32768;          // deflate's window: a part's dictionary
constexpr std::uint64_t kTaskOverhead = 4096;     // bookkeeping of one piece of work
constexpr std::uint64_t kZlibState = 512u << 10;  // deflate's own memory, generously
constexpr std::uint64_t kMiB = 1u << 20;

int ZlibLevel(int level) {
  return std::min(level, Z_BEST_COMPRESSION);
}

// More than either compressor makes of `size` bytes, for the budget.
std::uint64_t CompressBound(std::uint64_t size) {
  return size + size / 64 + 1024;
}

// Reads the `count` bytes at `offset` of a file that must be `size` bytes
// long; with `last`, checks that nothing follows them.  The build measured
// the file before: any other length means it changed since.
void ReadPart(File& file, std::uint64_t offset, unsigned char* buffer, std::size_t count, bool last,
              std::uint64_t size) {
  const auto changed = [&] {
    return Exception(file.Name() + ": the file changed while the build read it (it had " +
                     std::to_string(size) + " bytes)");
  };
  file.Seek(offset);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = file.Read(buffer + done, count - done);
    if (n == 0) {
      throw changed();
    }
    done += n;
  }
  unsigned char extra;
  if (last && file.Read(&extra, 1) != 0) {
    throw changed();
  }
}

std::uint32_t Adler32(std::uint32_t adler, const unsigned char* data, std::size_t size) {
#ifdef QZ_HAVE_LIBDEFLATE
  return libdeflate_adler32(adler, data, size);
#else
  while (size > 0) {
    const uInt n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    adler = static_cast<std::uint32_t>(::adler32(adler, data, n));
    data += n;
    size -= n;
  }
  return adler;
#endif
}

// CRC-32 of the contents: with their size and Adler-32, what finds files
// of the same contents (compared byte by byte before they share a piece).
std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
#ifdef QZ_HAVE_LIBDEFLATE
  return libdeflate_crc32(0, data, size);
#else
  uLong crc = ::crc32(0, Z_NULL, 0);
  while (size > 0) {
    const uInt n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = ::crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(crc);
#endif
}

// A thread's buffer, reused from one piece of work to the next so that
// large files do not cost fresh pages each time; bytes are not cleared.
// One grown past kKeepBuffer is let go after the work that needed it.
constexpr std::size_t kKeepBuffer = 8u << 20;

class Scratch {
 public:
  unsigned char* Get(std::size_t size) {
    if (size > capacity_) {
      data_.reset();  // the old one goes first: peak memory
      capacity_ = 0;
      data_.reset(new unsigned char[size]);
      capacity_ = size;
    }
    return data_.get();
  }
  // Grows to `size`, keeping the first `used` bytes.
  unsigned char* Grow(std::size_t used, std::size_t size) {
    std::unique_ptr<unsigned char[]> grown(new unsigned char[size]);
    std::memcpy(grown.get(), data_.get(), used);
    data_ = std::move(grown);
    capacity_ = size;
    return data_.get();
  }
  std::size_t Capacity() const { return capacity_; }
  void Shrink() {
    if (capacity_ > kKeepBuffer) {
      data_.reset();
      capacity_ = 0;
    }
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_ = 0;
};

// zlib's deflate stream, raising for its failures.
class Deflater {
 public:
  Deflater(int level, int windowBits) {
    std::memset(&z_, 0, sizeof z_);
    Check(deflateInit2(&z_, ZlibLevel(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  static void Check(int code) {
    if (code == Z_MEM_ERROR) {
      throw EOutOfMemory();
    }
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      throw EZlibInternalError(code);
    }
  }

  // Compresses `size` bytes with `flush` at the end, from a reset stream,
  // with `dictionary` before them when it is not empty; `out` serves as
  // the output buffer.
  std::string Run(const unsigned char* dictionary, std::size_t dictionarySize,
                  const unsigned char* data, std::size_t size, int flush, Scratch& out) {
    Check(deflateReset(&z_));
    if (dictionarySize > 0) {
      Check(deflateSetDictionary(&z_, dictionary, static_cast<uInt>(dictionarySize)));
    }
    // The bound covers a complete stream; a sync flush adds its empty block.
    unsigned char* buffer = out.Get(deflateBound(&z_, static_cast<uLong>(size)) + 16);
    std::size_t capacity = out.Capacity();
    std::size_t used = 0;
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (used == capacity) {
        buffer = out.Grow(used, capacity * 2);
        capacity = out.Capacity();
      }
      const std::size_t room = std::min<std::size_t>(capacity - used, 1u << 30);
      z_.next_out = buffer + used;
      z_.avail_out = static_cast<uInt>(room);
      const int code = deflate(&z_, flush);
      Check(code);
      used += room - z_.avail_out;
      if (code == Z_STREAM_END || (flush != Z_FINISH && z_.avail_out != 0)) {
        break;
      }
    }
    return std::string(reinterpret_cast<const char*>(buffer), used);
  }

 private:
  z_stream z_;
};

#ifdef QZ_HAVE_LIBDEFLATE
// Makes the complete raw deflate stream in `part` a piece of a longer one:
// its last block no longer says it is the last, and an empty stored block
// (what zlib's sync flush writes) brings its end to a byte boundary, where
// the next piece starts.  zlib's inflate, going block by block, finds where
// the last block starts and where the data end; it also checks the stream.
void MakeJoinable(std::string& part) {
  struct Inflater {
    Inflater() {
      std::memset(&z, 0, sizeof z);
      Deflater::Check(inflateInit2(&z, -MAX_WBITS));
    }
    ~Inflater() { inflateEnd(&z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream z;
  } inflater;
  z_stream& z = inflater.z;
  unsigned char sink[16384];
  z.next_in = reinterpret_cast<unsigned char*>(&part[0]);
  z.avail_in = static_cast<uInt>(part.size());
  std::uint64_t lastHeader = 0;  // bit positions: of the last block's header
  std::uint64_t end = 0;         // and after its end
  for (;;) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    const int code = inflate(&z, Z_BLOCK);
    if (code == Z_STREAM_END) {
      break;
    }
    if (code != Z_OK) {
      throw EZlibInternalError(code);
    }
    // At the end of a block: of one before the last, the next starts here.
    // (The stream's end, a call later, drops the bits left in the byte.)
    if ((z.data_type & 128) != 0) {
      const std::uint64_t here = static_cast<std::uint64_t>(z.total_in) * 8 - (z.data_type & 7);
      ((z.data_type & 64) == 0 ? lastHeader : end) = here;
    }
  }
  if (z.total_in != part.size() || (end + 7) / 8 != part.size()) {
    throw Exception("libdeflate: bytes after the compressed data");
  }
  part[lastHeader / 8] = static_cast<char>(static_cast<unsigned char>(part[lastHeader / 8]) &
                                           ~(1u << (lastHeader % 8)));
  // The bits after the data are zero; the stored block's three header bits
  // go there if they fit, else into one more byte.
  const int unused = static_cast<int>(part.size() * 8 - end);
  part.back() = static_cast<char>(static_cast<unsigned char>(part.back()) & (0xFFu >> unused));
  if (unused < 3) {
    part += '\0';
  }
  part.append("\0\0\xFF\xFF", 4);
}
#endif

// Compresses whole buffers into zlib streams, and parts of larger files
// into pieces of one raw deflate stream; one per thread.
class BufferCompressor {
 public:
  explicit BufferCompressor(int level) : level_(level) {
#ifdef QZ_HAVE_LIBDEFLATE
    compressor_ = libdeflate_alloc_compressor(level);
    if (compressor_ == nullptr) {
      throw EOutOfMemory();
    }
#endif
  }
  ~BufferCompressor() {
#ifdef QZ_HAVE_LIBDEFLATE
    libdeflate_free_compressor(compressor_);
#endif
  }
  BufferCompressor(const BufferCompressor&) = delete;
  BufferCompressor& operator=(const BufferCompressor&) = delete;

  // The zlib stream of `size` bytes; `out` serves as the output buffer.
  std::string Compress(const unsigned char* data, std::size_t size, Scratch& out) {
#ifdef QZ_HAVE_LIBDEFLATE
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
    unsigned char* buffer = out.Get(bound);
    const std::size_t n = libdeflate_zlib_compress(compressor_, data, size, buffer, bound);
    if (n == 0) {
      throw Exception("libdeflate: the compressed data exceed their bound");
    }
    return std::string(reinterpret_cast<const char*>(buffer), n);
#else
    if (!zlib_) {
      zlib_ = std::make_unique<Deflater>(level_, MAX_WBITS);
    }
    return zlib_->Run(nullptr, 0, data, size, Z_FINISH, out);
#endif
  }

  // The raw deflate piece of `size` bytes, the last of its stream when
  // `last`; `out` serves as the output buffer.  zlib starts from the
  // `dictionarySize` bytes before them; libdeflate cannot, and needs none.
  std::string CompressPart(const unsigned char* dictionary, std::size_t dictionarySize,
                           const unsigned char* data, std::size_t size, bool last, Scratch& out) {
#ifdef QZ_HAVE_LIBDEFLATE
    static_cast<void>(dictionary);
    static_cast<void>(dictionarySize);
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, size);
    unsigned char* buffer = out.Get(bound);
    const std::size_t n = libdeflate_deflate_compress(compressor_, data, size, buffer, bound);
    if (n == 0) {
      throw Exception("libdeflate: the compressed data exceed their bound");
    }
    std::string part(reinterpret_cast<const char*>(buffer), n);
    if (!last) {
      MakeJoinable(part);
    }
    return part;
#else
    if (!parts_) {
      parts_ = std::make_unique<Deflater>(level_, -MAX_WBITS);
    }
    return parts_->Run(dictionary, dictionarySize, data, size, last ? Z_FINISH : Z_SYNC_FLUSH, out);
#endif
  }

 private:
  int level_;
#ifdef QZ_HAVE_LIBDEFLATE
  libdeflate_compressor* compressor_;
#else
  std::unique_ptr<Deflater> zlib_;
  std::unique_ptr<Deflater> parts_;
#endif
};

#ifdef QZ_HAVE_LIBDEFLATE
constexpr std::uint32_t kDictionary = 0;  // parts are compressed on their own
#else
constexpr std::uint32_t kDictionary = kWindow;  // each part starts from the window before it
#endif

// The two bytes that start a zlib stream made at `level`, as zlib writes
// them: a 32 KiB window and the level's class.
std::string ZlibHeader(int level) {
  const int zlevel = ZlibLevel(level);
  const unsigned flags = zlevel < 2 ? 0 : zlevel < 6 ? 1 : zlevel == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | flags << 6;
  header += 31 - header % 31;
  return std::string{static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

// One piece of work: a whole file, or one part of a large file.
struct Task {
  std::size_t File;
  std::uint64_t Offset;
  std::size_t Size;
  bool Whole;
  bool Last;           // the file's last part (always for a whole file)
  std::uint64_t Cost;  // memory while it runs
};

struct TaskResult {
  std::string Stream;  // zlib stream (whole) or raw deflate part
  std::uint32_t Adler = 1;
  std::uint32_t Crc = 0;
  std::optional<TPeVersion> Version;
  std::exception_ptr Error;
  std::uint64_t Held = 0;  // memory while it waits to be written
};

}  // namespace

std::string BufferCompressorName() {
#ifdef QZ_HAVE_LIBDEFLATE
  return std::string("libdeflate ") + LIBDEFLATE_VERSION_STRING;
#else
  return PartCompressorName();
#endif
}

std::string PartCompressorName() {
#ifdef QZ_HAVE_LIBDEFLATE
  return BufferCompressorName();
#else
  return std::string("zlib ") + zlibVersion();
#endif
}

std::string CompressionDescription(const TCompressionSettings& settings) {
  const TCompressionSettings s = settings.Resolved();
#ifdef QZ_HAVE_LIBDEFLATE
  const int bufferLevel = s.Level;
#else
  const int bufferLevel = ZlibLevel(s.Level);
#endif
  const std::string limit = s.WholeFileLimit % kMiB == 0
                                ? std::to_string(s.WholeFileLimit / kMiB) + " MiB"
                                : std::to_string(s.WholeFileLimit) + " bytes";
  return BufferCompressorName() + " (level " + std::to_string(bufferLevel) + "); files over " +
         limit + " in parts by " + PartCompressorName() + " (level " + std::to_string(bufferLevel) +
         ")";
}

TCompressionSettings TCompressionSettings::Resolved() const {
  TCompressionSettings s = *this;
  if (s.Threads == 0) {
    s.Threads = 1;
  }
  if (s.MemoryBudget == 0) {
    s.MemoryBudget = std::clamp<std::uint64_t>(64 * kMiB * s.Threads, 256 * kMiB, 1024 * kMiB);
  }
  // Not from the number of threads, which must not change the output: the
  // default budget always allows the largest.
  if (s.WholeFileLimit == 0) {
    s.WholeFileLimit = std::min<std::uint64_t>(s.MemoryBudget / 8, 32 * kMiB);
  }
  if (s.PartSize == 0) {
    s.PartSize = static_cast<std::uint32_t>(kMiB);
  }
  return s;
}

class TCompressor::Impl {
 public:
  Impl(const std::vector<TSourceFile>& files, const TCompressionSettings& settings)
      : files_(files), settings_(settings.Resolved()), firstTask_(files.size() + 1) {
    if (settings_.Level < 0 || settings_.Level > kMaxLevel) {
      throw Exception("Compression level out of range: " + std::to_string(settings_.Level));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      firstTask_[i] = tasks_.size();
      const TSourceFile& f = files[i];
      if (f.Skip) {
        continue;
      }
      if (f.Size <= settings_.WholeFileLimit) {
        const std::uint64_t cost = f.Size + CompressBound(f.Size) + kTaskOverhead;
        tasks_.push_back(Task{i, 0, static_cast<std::size_t>(f.Size), true, true, cost});
        continue;
      }
      for (std::uint64_t offset = 0; offset < f.Size; offset += settings_.PartSize) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(settings_.PartSize, f.Size - offset));
        const std::uint64_t cost =
            kDictionary + size + CompressBound(size) + kZlibState + kTaskOverhead;
        tasks_.push_back(Task{i, offset, size, false, offset + size == f.Size, cost});
      }
    }
    firstTask_[files.size()] = tasks_.size();
    results_.resize(tasks_.size());
    const std::size_t threads = std::min<std::size_t>(settings_.Threads, tasks_.size());
    try {
      for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Work(); });
      }
    } catch (...) {
      Stop();  // the destructor does not run for a constructor that fails
      throw;
    }
  }

  ~Impl() { Stop(); }

  bool InParts(std::size_t i) const {
    return firstTask_[i] < firstTask_[i + 1] && !tasks_[firstTask_[i]].Whole;
  }

  const TCompressedSource& TakeWhole(std::size_t i, const TReadCount& progress) {
    TaskResult& r = Take(firstTask_[i], progress);
    whole_ = TCompressedSource();
    whole_.Data.Stream = std::move(r.Stream);
    whole_.Data.UnpackedSize = files_[i].Size;
    whole_.Data.Checksum = r.Adler;
    whole_.StoredSize = whole_.Data.Stream.size();
    whole_.Version = r.Version;
    whole_.Crc = r.Crc;
    return whole_;
  }

  TCompressedSource TakeParts(std::size_t i,
                              const std::function<void(const char*, std::size_t)>& write,
                              const TReadCount& progress) {
    TCompressedSource result;
    const std::string header = ZlibHeader(settings_.Level);
    write(header.data(), header.size());
    std::uint64_t stored = header.size();
    uLong adler = ::adler32(0, Z_NULL, 0);
    for (std::size_t t = firstTask_[i]; t < firstTask_[i + 1]; ++t) {
      TaskResult& r = Take(t, progress);
      write(r.Stream.data(), r.Stream.size());
      stored += r.Stream.size();
      adler = ::adler32_combine(adler, r.Adler, static_cast<z_off_t>(tasks_[t].Size));
      if (tasks_[t].Offset == 0) {
        result.Version = r.Version;
      }
    }
    const auto a = static_cast<std::uint32_t>(adler);
    const char trailer[4] = {static_cast<char>(a >> 24), static_cast<char>(a >> 16),
                             static_cast<char>(a >> 8), static_cast<char>(a)};
    write(trailer, sizeof trailer);
    result.Data.UnpackedSize = files_[i].Size;
    result.Data.Checksum = a;
    result.StoredSize = stored + sizeof trailer;
    return result;
  }

 private:
  // The result of task `t`, once the one taken before has been let go.
  TaskResult& Take(std::size_t t, const TReadCount& progress) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ > 0 && results_[taken_ - 1]) {
      reserved_ -= results_[taken_ - 1]->Held;
      results_[taken_ - 1].reset();
      whole_ = TCompressedSource();
      changed_.notify_all();
    }
    while (!changed_.wait_for(lock, std::chrono::milliseconds(200),
                              [&] { return results_[t] != nullptr; })) {
      if (progress) {
        // Without the lock: the workers go on storing their results.
        lock.unlock();
        progress(bytesRead_);
        lock.lock();
      }
    }
    taken_ = t + 1;
    TaskResult& r = *results_[t];
    if (r.Error) {
      std::rethrow_exception(r.Error);
    }
    return r;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
      t.join();
    }
  }

  void Work() {
    // Made by the first task that needs them, so that their failures are
    // the task's.
    std::unique_ptr<BufferCompressor> compressor;
    Scratch input;
    Scratch output;
    for (;;) {
      std::size_t t;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Work starts in order, and only within the budget; with nothing
        // reserved it always may, or a task larger than the budget could
        // never run.
        changed_.wait(lock, [&] {
          return stop_ || next_ >= tasks_.size() || reserved_ == 0 ||
                 reserved_ + tasks_[next_].Cost <= settings_.MemoryBudget;
        });
        if (stop_ || next_ >= tasks_.size()) {
          return;
        }
        t = next_++;
        reserved_ += tasks_[t].Cost;
      }
      auto result = std::make_unique<TaskResult>();
      try {
        if (!compressor) {
          compressor = std::make_unique<BufferCompressor>(settings_.Level);
        }
        if (tasks_[t].Whole) {
          RunWhole(tasks_[t], *compressor, input, output, *result);
        } else {
          RunPart(tasks_[t], *compressor, input, output, *result);
        }
      } catch (...) {
        result->Stream = std::string();
        result->Error = std::current_exception();
      }
      input.Shrink();
      output.Shrink();
      result->Held = result->Stream.capacity() + kTaskOverhead;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reserved_ = reserved_ - tasks_[t].Cost + result->Held;
        results_[t] = std::move(result);
      }
      changed_.notify_all();
    }
  }

  void RunWhole(const Task& task, BufferCompressor& compressor, Scratch& input, Scratch& output,
                TaskResult& result) {
    const TSourceFile& f = files_[task.File];
    unsigned char* data = input.Get(task.Size);
    {
      File file(f.Path, false);
      ReadPart(file, 0, data, task.Size, true, f.Size);
    }
    bytesRead_ += task.Size;
    MemorySource contents(data, task.Size);
    result.Version = ReadPeVersion(contents);
    result.Adler = Adler32(1, data, task.Size);
    result.Crc = Crc32(data, task.Size);
    result.Stream = compressor.Compress(data, task.Size, output);
  }

  void RunPart(const Task& task, BufferCompressor& compressor, Scratch& input, Scratch& output,
               TaskResult& result) {
    const TSourceFile& f = files_[task.File];
    const std::size_t dictionary =
        static_cast<std::size_t>(std::min<std::uint64_t>(kDictionary, task.Offset));
    unsigned char* data = input.Get(dictionary + task.Size);
    File file(f.Path, false);
    ReadPart(file, task.Offset - dictionary, data, dictionary + task.Size, task.Last, f.Size);
    if (task.Offset == 0) {
      result.Version = ReadPeVersion(file);
    }
    bytesRead_ += task.Size;
    const unsigned char* part = data + dictionary;
    result.Adler = Adler32(1, part, task.Size);
    result.Stream = compressor.CompressPart(data, dictionary, part, task.Size, task.Last, output);
  }

  const std::vector<TSourceFile>& files_;
  const TCompressionSettings settings_;
  std::vector<Task> tasks_;
  std::vector<std::size_t> firstTask_;  // of each file, and the end
  std::vector<std::unique_ptr<TaskResult>> results_;
  TCompressedSource whole_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  std::uint64_t reserved_ = 0;
  bool stop_ = false;
  std::atomic<std::uint64_t> bytesRead_{0};
  std::vector<std::thread> threads_;  // last: started after everything else
};

TCompressor::TCompressor(const std::vector<TSourceFile>& files,
                         const TCompressionSettings& settings)
    : impl_(std::make_unique<Impl>(files, settings)) {}

TCompressor::~TCompressor() = default;

bool TCompressor::InParts(std::size_t i) const {
  return impl_->InParts(i);
}

const TCompressedSource& TCompressor::TakeWhole(std::size_t i, const TReadCount& progress) {
  return impl_->TakeWhole(i, progress);
}

TCompressedSource TCompressor::TakeParts(std::size_t i,
                                         const std::function<void(const char*, std::size_t)>& write,
                                         const TReadCount& progress) {
  return impl_->TakeParts(i, write, progress);
}

}  // namespace qz::tool
