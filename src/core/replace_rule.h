// Whether an existing file gives way to the one being installed: the
// version and time comparison of the file step.  The questions that follow
// (replace at all, read-only) are asked by the step itself.
#pragma once

#include <cstdint>
#include <optional>

#include "core/format/records.h"

namespace qz {

enum class TReplaceDecision {
  kReplace,  // go on to install the new file
  kKeep,     // keep the existing file without asking
  kAskKeep,  // the existing file is newer: ask whether to keep it
};

// What is known about the existing file.  `Version` is empty when the file
// has no version resource; `LocalWriteTime` (local time, FILETIME units) is
// empty when its time could not be read.  The time is only looked at when
// the versions tie, so a caller may leave it empty otherwise.
struct TExistingFile {
  std::optional<std::uint64_t> Version;  // file version, high half first
  std::optional<std::uint64_t> LocalWriteTime;
};

// The item's replace mode and version flags against the existing file.
// rpIfMissing keeps every existing file; rpIgnoreVersion and an item or
// existing file without a version replace without comparing anything.
TReplaceDecision DecideReplace(const TFileItem& item, const TExistingFile& existing);

// True when the comparison asks for the existing file's time at all: the
// item has a version, the existing file's version equals it and the item
// breaks ties by time.
bool ReplaceNeedsWriteTime(const TFileItem& item, std::uint64_t existingVersion);

// The version of an item as one number, high half first.
inline std::uint64_t ItemVersion(const TFileItem& item) {
  return (static_cast<std::uint64_t>(item.VersionMS) << 32) | item.VersionLS;
}

}  // namespace qz
