// Hostile single setup files: the input is the whole file.  The trailer is
// read and, when it holds together, every part is checked against its CRC.
#include <cstddef>
#include <cstdint>

#include "core/format/errors.h"
#include "core/format/single_file.h"
#include "core/format/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::MemorySource file(data, size);
  try {
    const qz::TSingleFileTrailer t = qz::ReadSingleFileTrailer(file);
    qz::MemorySink copy;
    qz::CheckSingleFilePart(file, t.Setup, "setup program", &copy);
    qz::CheckSingleFilePart(file, t.Data, "file data");
    qz::CheckSingleFilePart(file, t.Info, "setup information");
  } catch (const qz::Exception&) {
  }
  return 0;
}
