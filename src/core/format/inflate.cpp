#include "core/format/inflate.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "core/format/checksums.h"
#include "core/format/errors.h"

namespace qz {
namespace {

// zlib's allocation hooks: a failed allocation gives zlib a null pointer
// (it then reports Z_MEM_ERROR), never an exception.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) {
    return Z_NULL;
  }
  return std::malloc(static_cast<std::size_t>(items) * size);
}

void ZFree(voidpf, voidpf address) {
  std::free(address);
}

// Every zlib result passes here first.
void CheckMemory(int result) {
  if (result == Z_MEM_ERROR) {
    throw EOutOfMemory();
  }
}

// Ends the stream on every path once it was initialised.  The normal path
// calls End() to see its result; the destructor ends it silently when an
// exception passes.
class InflateStream {
 public:
  InflateStream() {
    std::memset(&stream_, 0, sizeof stream_);
    stream_.zalloc = ZAlloc;
    stream_.zfree = ZFree;
    stream_.opaque = Z_NULL;
    const int result = inflateInit(&stream_);
    CheckMemory(result);
    if (result != Z_OK) {
      throw EZlibInternalError(result);
    }
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    // zlib compares the Adler-32 at the end of each stream itself.
    inflateValidate(&stream_, 0);
#endif
  }
  ~InflateStream() {
    if (active_) {
      inflateEnd(&stream_);
    }
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  z_stream& Get() {
    return stream_;
  }
  void End() {
    active_ = false;
    const int result = inflateEnd(&stream_);
    CheckMemory(result);
    if (result != Z_OK) {
      throw EZlibInternalError(result);
    }
  }

 private:
  z_stream stream_;
  bool active_ = true;
};

std::unique_ptr<unsigned char[]> AllocateBuffer(std::size_t size) {
  try {
    // Left uninitialised: every byte is written before it is read.
    return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

std::size_t TransferRead(void* buffer, std::size_t maxCount, void* context) {
  auto& t = *static_cast<TInflateTransfer*>(context);
  std::size_t n = maxCount;
  if (static_cast<std::int64_t>(n) > t.InputLeft) {
    n = static_cast<std::size_t>(t.InputLeft);
  }
  ReadExact(*t.Source, buffer, n);
  t.InputLeft -= static_cast<std::int64_t>(n);
  return n;
}

std::size_t TransferWrite(const void* buffer, std::size_t count, void* context) {
  auto& t = *static_cast<TInflateTransfer*>(context);
  std::size_t n = count;
  if (t.OutputLeft != -1 && static_cast<std::int64_t>(n) > t.OutputLeft) {
    n = static_cast<std::size_t>(t.OutputLeft);
  }
  if (t.DestIsFile) {
    t.DestSink->Write(buffer, n);
  } else if (n > 0) {
    std::memcpy(t.Dest, buffer, n);
    t.Dest += n;
  }
  if (t.OutputLeft != -1) {
    t.OutputLeft -= static_cast<std::int64_t>(n);
  }
  return n;
}

std::uint32_t ReadUInt32(const unsigned char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::int32_t ReadInt32(const unsigned char* p) {
  std::int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The common part of the two block readers; the output goes to `transfer`'s
// destination, which must accept `size` bytes.
void ReadCheckedBlockInto(ByteSource& source, std::uint32_t size, TInflateTransfer& transfer) {
  unsigned char header[16];
  ReadExact(source, header, sizeof header);
  const std::uint32_t headerChecksum = ReadUInt32(header);
  const std::int32_t storedSize = ReadInt32(header + 4);
  const std::int32_t dataSize = ReadInt32(header + 8);
  const std::uint32_t dataChecksum = ReadUInt32(header + 12);

  if (dataSize < 0 || static_cast<std::uint32_t>(dataSize) != size) {
    throw EZlibDataError();
  }
  if (kCompareChecksums && Adler32(1, header + 4, 12) != headerChecksum) {
    throw EZlibDataError();
  }
  // Negative sizes other than -1 are not blocks at all.
  if (storedSize < kStoredBlock) {
    throw EZlibDataError();
  }

  transfer.OutputLeft = size;
  std::uint32_t computed;
  if (storedSize == kStoredBlock) {
    // Copied in pieces so that a block whose data are missing fails before
    // more than one piece of memory is used.
    computed = 1;
    auto buffer = AllocateBuffer(kInflateBufferSize);
    std::uint32_t left = size;
    while (left > 0) {
      const std::size_t n = left < kInflateBufferSize ? left : kInflateBufferSize;
      ReadExact(source, buffer.get(), n);
      computed = Adler32(computed, buffer.get(), n);
      TransferWrite(buffer.get(), n, &transfer);
      left -= static_cast<std::uint32_t>(n);
    }
  } else {
    transfer.Source = &source;
    transfer.InputLeft = storedSize;
    bool ended = false;
    if (!InflateWithCallbacks(TransferRead, TransferWrite, &transfer, computed, &ended)) {
      throw EZlibDataError();  // the stream holds more than `size` bytes
    }
    // The stream must end exactly at its stored size.  Bytes left behind
    // its end are not part of any valid block (this also keeps the next
    // block from being read out of step), and a stream cut short is damaged
    // even if its output checks out.
    if (!ended || transfer.InputLeft != 0) {
      throw EZlibDataError();
    }
  }
  // A stream that ends short of `size` bytes is caught here too.
  if (kCompareChecksums && computed != dataChecksum) {
    throw EZlibDataError();
  }
}

// Output into a string that grows as data arrive.
class GrowingSink : public ByteSink {
 public:
  explicit GrowingSink(std::string& out) : out_(out) {}
  void Write(const void* buffer, std::size_t count) override {
    out_.append(static_cast<const char*>(buffer), count);
  }
  void Seek(std::uint64_t) override {}
  std::uint64_t Position() override { return out_.size(); }

 private:
  std::string& out_;
};

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  // adler32 takes at most a uInt per call.
  while (size > 0) {
    const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    adler = static_cast<std::uint32_t>(adler32(adler, p, n));
    p += n;
    size -= n;
  }
  return adler;
}

bool InflateWithCallbacks(TInflateReadProc read, TInflateWriteProc write, void* context,
                          std::uint32_t& adler, bool* streamEnded) {
  auto input = AllocateBuffer(kInflateBufferSize);
  auto output = AllocateBuffer(kInflateBufferSize);
  InflateStream inflater;
  z_stream& z = inflater.Get();

  std::uint32_t running = 1;
  bool ended = false;
  for (;;) {
    if (z.avail_in == 0) {
      z.next_in = input.get();
      z.avail_in = static_cast<uInt>(read(input.get(), kInflateBufferSize, context));
      if (z.avail_in == 0) {
        break;
      }
    }
    z.next_out = output.get();
    z.avail_out = static_cast<uInt>(kInflateBufferSize);
    const int result = inflate(&z, Z_PARTIAL_FLUSH);
    CheckMemory(result);
    if (result == Z_DATA_ERROR) {
      throw EZlibDataError();
    }
    if (result != Z_OK && result != Z_STREAM_END) {
      throw EZlibInternalError(result);
    }
    const std::size_t produced = kInflateBufferSize - z.avail_out;
    if (write(output.get(), produced, context) < produced) {
      inflater.End();
      return false;
    }
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    running = Adler32(running, output.get(), produced);  // zlib keeps none with its check off
#else
    // zlib keeps the Adler-32 of all output of a zlib stream in z.adler:
    // no second pass over the data.
    running = static_cast<std::uint32_t>(z.adler);
#endif
    if (result == Z_STREAM_END) {
      // Calling inflate again would make no progress.  Input left in the
      // buffer lies behind the end of the stream: no writer puts it there.
      if (z.avail_in != 0) {
        throw EZlibDataError();
      }
      // The loop's last read, which at the end of the data gives nothing:
      // the file data's reader updates the gauge and looks for a cancel
      // there.  Bytes it does give lie behind the end of the stream.
      ended = true;
      if (read(input.get(), kInflateBufferSize, context) != 0) {
        throw EZlibDataError();
      }
      break;
    }
  }
  inflater.End();
  adler = running;
  if (streamEnded != nullptr) {
    *streamEnded = ended;
  }
  return true;
}

void ReadCheckedBlock(ByteSource& source, void* buffer, std::uint32_t size) {
  TInflateTransfer transfer{};
  transfer.Dest = static_cast<unsigned char*>(buffer);
  transfer.DestIsFile = false;
  ReadCheckedBlockInto(source, size, transfer);
}

std::string ReadCheckedBlockText(ByteSource& source, std::uint32_t size) {
  std::string text;
  GrowingSink sink(text);
  TInflateTransfer transfer{};
  transfer.DestSink = &sink;
  transfer.DestIsFile = true;
  ReadCheckedBlockInto(source, size, transfer);
  return text;
}

}  // namespace qz
