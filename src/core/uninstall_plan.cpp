/*
 * Decides which undo records must outlast an uninstall that did not finish, so that the user can
 * start it again. The "way back" is the program's uninstall entry in the registry, its uninstall
 * icons, and the directories or groups that hold those icons. WaysBack marks these records, with a
 * callback telling which icons are meant, and RecordsForNextRun takes the marks and the failures
 * and builds the list for the next run. UninstallLogOfCommand gets the log file out of an
 * uninstall command line.
 */
#include "core/uninstall_plan.h"

#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "core/unattended.h"

namespace qz {
namespace {

constexpr std::uint32_t kLocalMachine = 0x80000002u;

std::string FirstText(const TUndoRecord& record) {
  const std::vector<std::string> texts = record.Texts();
  return texts.empty() ? std::string() : texts[0];
}

// The size test comes first because substr would quietly shorten a text smaller than the prefix.
bool StartsWithAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAsciiCase(text.substr(0, prefix.size()), prefix);
}

// True when `dir` is a directory on the way to `path`: `path` continues it
// behind a backslash.  Byte for byte: both come from the same installation.
bool LiesOnPathTo(const std::string& dir, const std::string& path) {
  // The separator test keeps "C:\App" from matching "C:\Apple\x.lnk"; a root such as "C:\" already
  // ends in its own backslash. The size test makes path[dir.size()] a real character.
  return !dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path[dir.size()] == '\\' || dir.back() == '\\');
}

}  // namespace

bool IsUninstallEntryRecord(const TUndoRecord& record) {
  if (record.Kind != ukRemoveRegKeyTree || record.Param != kLocalMachine) {
    return false;
  }
  const std::string key = FirstText(record);
  const std::string prefix = std::string(kUninstallKey) + "\\";
  // The key must lie exactly one level below kUninstallKey: neither that key itself nor a subkey
  // of a program's entry counts.
  return StartsWithAsciiCase(key, prefix) && key.size() > prefix.size() &&
         key.find('\\', prefix.size()) == std::string::npos;
}

bool IsIconRecord(const TUndoRecord& record) {
  const std::vector<std::string> texts = record.Texts();
  if (record.Kind == ukRemoveProgramItem) {
    // The second text names the item. When it is missing or empty the record stands for the group,
    // which WaysBack handles separately.
    return texts.size() >= 2 && !texts[1].empty();
  }
  if (record.Kind == ukRemoveFile && !texts.empty()) {
    const std::string& path = texts[0];
    return path.size() > 4 &&
           SameTextAsciiCase(std::string_view(path).substr(path.size() - 4), ".lnk");
  }
  return false;
}

std::string UninstallLogOfCommand(std::string_view commandLine, bool withProgram) {
  std::size_t pos = 0;
  // Takes the program name off the front and leaves pos behind it; a command line without even
  // that has no log file.
  if (withProgram && ScanNextParam(commandLine, pos).empty()) {
    return std::string();
  }
  const UninstallCommandLine cmd = ParseUninstallCommandLine(commandLine.substr(pos));
  return cmd.valid ? cmd.logFile : std::string();
}

std::vector<bool> WaysBack(const std::vector<TUndoRecord>& records,
                           const std::function<bool(const TUndoRecord&)>& isUninstallIcon) {
  std::vector<bool> wayBack(records.size(), false);
  std::vector<std::string> links;   // the uninstall icons' link files
  std::vector<std::string> groups;  // the uninstall icons' Program Manager groups
  // The icons have to be collected in a pass of their own: a directory or group may stand before
  // its icon in the records, and the second pass needs the complete lists.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TUndoRecord& r = records[i];
    if (IsUninstallEntryRecord(r)) {
      wayBack[i] = true;
    } else if (IsIconRecord(r) && isUninstallIcon(r)) {
      wayBack[i] = true;
      (r.Kind == ukRemoveFile ? links : groups).push_back(FirstText(r));
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TUndoRecord& r = records[i];
    const std::vector<std::string> texts = r.Texts();
    if (r.Kind == ukRemoveDirectory && !texts.empty()) {
      for (const std::string& link : links) {
        // The marks are joined by "or", so one link below the directory is enough and later links
        // can't clear it. Each directory above a link is kept, not just the nearest.
        wayBack[i] = wayBack[i] || LiesOnPathTo(texts[0], link);
      }
    } else if (r.Kind == ukRemoveProgramItem && texts.size() >= 1 &&
               (texts.size() < 2 || texts[1].empty())) {
      for (const std::string& group : groups) {
        wayBack[i] = wayBack[i] || texts[0] == group;
      }
    }
  }
  return wayBack;
}

// wayBack and failed run parallel to records and are indexed unchecked, so both must be at least
// as long.
std::vector<TUndoRecord> RecordsForNextRun(
    const std::vector<TUndoRecord>& records, const std::vector<bool>& wayBack,
    const std::vector<bool>& failed,
    const std::function<bool(const std::string&)>& directoryPresent) {
  std::vector<TUndoRecord> next;
  // Way-back records go first, whether they failed or not, and both groups keep their own order: a
  // directory still present, the uninstall entry and a failed file come out as entry, directory,
  // file.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (wayBack[i]) {
      next.push_back(records[i]);
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (wayBack[i]) {
      continue;
    }
    const TUndoRecord& r = records[i];
    // A directory still on disk is kept even when its removal wasn't reported as failed.
    // directoryPresent is asked only for directories not already kept for another reason.
    if (failed[i] || (r.Kind == ukRemoveDirectory && directoryPresent(FirstText(r)))) {
      next.push_back(r);
    }
  }
  return next;
}

}  // namespace qz
