// Hostile uninstall logs: the reader ends every input in a clean exception;
// a log it accepts is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/format/errors.h"
#include "core/format/stream.h"
#include "core/format/undo_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::MemorySource source(data, size);
  qz::TUndoLogFile log;
  try {
    log = qz::ReadUndoLog(source);
  } catch (const qz::Exception&) {
    return 0;
  }
  qz::TUndoChanges changes(log.AppTitle, log.AdminInstall);
  for (const qz::TUndoRecord& r : log.Records) {
    (void)r.Texts();
    changes.AddRawRecord(static_cast<qz::TUndoKind>(r.Kind), r.Data.data(), r.Data.size(), r.Param);
  }
  qz::MemorySink sink;
  changes.SaveToFile(sink);
  // Only the link words (0..7 of each record) and the bytes behind the
  // title and the admin flag may differ from the input.
  if (sink.Bytes().size() != size) {
    std::abort();
  }
  std::size_t pos = 78;
  for (const qz::TUndoRecord& r : log.Records) {
    if (std::memcmp(sink.Bytes().data() + pos + 8, data + pos + 8, 7 + r.Data.size()) != 0) {
      std::abort();
    }
    pos += 15 + r.Data.size();
  }
  return 0;
}
