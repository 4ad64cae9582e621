// The uninstaller's plan over an uninstall log: which records are the
// user's ways back to the uninstaller (the product's uninstall entry, the
// uninstall icon and what holds it), and which records a run that could not
// remove everything leaves in the log for the next run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/undo_log.h"

namespace qz {

// The key of the list of uninstallable programs under HKEY_LOCAL_MACHINE.
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// True when `record` removes an entry of that list: the key tree of a
// direct subkey of kUninstallKey (ASCII letter case ignored) under
// HKEY_LOCAL_MACHINE.
bool IsUninstallEntryRecord(const TUndoRecord& record);

// True when `record` removes an icon: a link file (ukRemoveFile of a name
// ending in ".lnk", letter case ignored) or a Program Manager item
// (ukRemoveProgramItem with an item name).
bool IsIconRecord(const TUndoRecord& record);

// The log file that an uninstaller's command line names: "/U data log",
// options anywhere among them, behind the program's path when
// `withProgram`.  Empty when the command line starts no removal.
std::string UninstallLogOfCommand(std::string_view commandLine, bool withProgram);

// Marks the records (oldest first, as in the log) that lead the user back
// to the uninstaller: every uninstall entry, every icon record that
// `isUninstallIcon` accepts (it is asked about icon records only), and what
// holds such an icon: the directories the installation created that lie on
// a link's path, the Program Manager group record of an item's group.
std::vector<bool> WaysBack(const std::vector<TUndoRecord>& records,
                           const std::function<bool(const TUndoRecord&)>& isUninstallIcon);

// The log that a run which could not remove everything leaves for the next
// one, oldest first: the ways back first, so that the next run plays them
// last, then the records that `failed` and the created directories that
// `directoryPresent` still finds, each group in the order of `records`.
// `wayBack` and `failed` are indexed like `records`.
std::vector<TUndoRecord> RecordsForNextRun(
    const std::vector<TUndoRecord>& records, const std::vector<bool>& wayBack,
    const std::vector<bool>& failed,
    const std::function<bool(const std::string&)>& directoryPresent);

}  // namespace qz
