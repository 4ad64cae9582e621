/*
 * Decides whether a file being installed replaces an existing one: by mode first, then by version,
 * and by write time only when the versions tie. ReplaceNeedsWriteTime repeats the conditions that
 * lead DecideReplace to that tie, so the two must change together.
 */
#include "core/replace_rule.h"

namespace qz {

bool ReplaceNeedsWriteTime(const TFileItem& item, std::uint64_t existingVersion) {
  return item.ReplaceMode != rpIfMissing && item.ReplaceMode != rpIgnoreVersion &&
         (item.VersionFlags & vfHasVersion) && (item.VersionFlags & vfTimeOnTie) &&
         ItemVersion(item) == existingVersion;
}

TReplaceDecision DecideReplace(const TFileItem& item, const TExistingFile& existing) {
  if (item.ReplaceMode == rpIfMissing) {
    return TReplaceDecision::kKeep;
  }
  // Without versions on both sides nothing is compared, not even the times.
  if (item.ReplaceMode == rpIgnoreVersion || !(item.VersionFlags & vfHasVersion) ||
      !existing.Version) {
    return TReplaceDecision::kReplace;
  }
  const TReplaceDecision newerExists =
      item.ReplaceMode == rpKeepNewerQuietly ? TReplaceDecision::kKeep : TReplaceDecision::kAskKeep;
  // With the high half first, one comparison orders by VersionMS, then VersionLS: 2 and 0 beat 1
  // and 9.
  const std::uint64_t ours = ItemVersion(item);
  if (ours < *existing.Version) {
    return newerExists;
  }
  if (ours > *existing.Version) {
    return TReplaceDecision::kReplace;
  }
  if (!(item.VersionFlags & vfTimeOnTie)) {
    return TReplaceDecision::kKeep;
  }
  // An unreadable time does not protect the existing file.
  if (!existing.LocalWriteTime) {
    return TReplaceDecision::kReplace;
  }
  const std::uint64_t source = item.SourceTime.Value();
  if (*existing.LocalWriteTime == source) {
    return TReplaceDecision::kKeep;
  }
  return *existing.LocalWriteTime > source ? newerExists : TReplaceDecision::kReplace;
}

}  // namespace qz
