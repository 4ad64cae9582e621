// Uninstall logs as setup writes them: the fuzzer's bytes are the title,
// the admin flag, the progress and the records (see structured.h), saved by
// TUndoChanges and read back.  What was written must come back; a progress
// the reader cannot trust must be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/format/errors.h"
#include "core/format/stream.h"
#include "core/format/undo_log.h"
#include "structured.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qz::fuzzing::UndoLogInput input = qz::fuzzing::DecodeUndoLogInput(data, size);
  const qz::TUndoLogFile& log = input.Log;
  qz::TUndoChanges changes(log.AppTitle, log.AdminInstall);
  for (const qz::TUndoRecord& r : log.Records) {
    try {
      changes.AddRawRecord(static_cast<qz::TUndoKind>(r.Kind), r.Data.data(), r.Data.size(),
                           r.Param);
    } catch (const qz::Exception&) {
      if (r.Data.size() <= qz::kMaxUndoDataLength) {
        std::abort();
      }
    }
  }
  qz::MemorySink sink;
  changes.SaveToFile(sink);
  if (input.HasProgress) {
    qz::WriteUndoLogProgress(sink, log.Progress);
  }

  qz::MemorySource source(sink.Bytes());
  qz::TUndoLogFile read;
  const bool trusted = log.Progress.PlayedRecords <= changes.Records().size() &&
                       (log.Progress.ResumeFlags & ~qz::kResumeSharedCountLowered) == 0;
  try {
    read = qz::ReadUndoLog(source);
  } catch (const qz::EFormatError&) {
    if (trusted) {
      std::abort();
    }
    return 0;
  }
  if (!trusted || read.AppTitle != changes.AppTitle().substr(0, 63) ||
      read.AdminInstall != log.AdminInstall ||
      read.Progress.PlayedRecords != log.Progress.PlayedRecords ||
      read.Progress.ResumeFlags != log.Progress.ResumeFlags ||
      read.Records.size() != changes.Records().size()) {
    std::abort();
  }
  std::size_t sum = 0;
  for (std::size_t i = 0; i < read.Records.size(); ++i) {
    const qz::TUndoRecord& a = read.Records[i];
    const qz::TUndoRecord& b = changes.Records()[i];
    if (a.Kind != b.Kind || a.Param != b.Param || a.Data != b.Data) {
      std::abort();
    }
    for (const std::string& text : a.Texts()) {
      sum += text.size();
    }
    sum += qz::UndoKindName(a.Kind) != nullptr;
  }
  return sum == static_cast<std::size_t>(-1);
}
