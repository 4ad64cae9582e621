// The pure rules of unattended runs: what a box answers when nobody is
// there to click, the exit codes scripts read, the uninstaller's command
// line and the lines of the run log.
#pragma once

#include <string>
#include <string_view>

#include "core/exit_codes.h"
#include "core/format/undo_log.h"
#include "core/log_entry.h"

namespace qz {

// How one setup run ended.
enum class TRunOutcome {
  kNotInstalled,  // left before the installation began
  kInstalled,
  kCancelled,  // the user's confirmed cancel during the installation
  kFailed,     // an error, or the user's Abort in an error box: rolled back
};

// The setup program's exit code for `outcome`: leaving the wizard counts as
// a cancel; an installation that needs a restart says so, and whether the
// program started it (`restartStarted`) or left it to the user.
int SetupExitCode(TRunOutcome outcome, bool restartNeeded, bool restartStarted = false);

// The button (IDOK = 1 .. IDNO = 7) a box with the MB_* `flags` takes in an
// unattended run: Abort where Abort, Retry and Ignore are offered, Cancel
// where Retry and Cancel are, and otherwise the box's default button
// (MB_DEFBUTTON1..3 of its buttons; the first when the flags name none that
// exists).
int UnattendedAnswer(unsigned flags);

// The English name of a button result for the log ("Yes", "Abort", ...).
std::string AnswerName(int answer);

// The uninstaller's command line: "/U" "data file" "log file", with the
// options /S and /LOG=file anywhere among them (letter case ignored).
struct UninstallCommandLine {
  bool valid = false;  // exactly /U and two files besides the options
  std::string dataFile;
  std::string logFile;
  bool silent = false;
  std::string runLogFile;  // the last /LOG= value; empty: no run log
};
UninstallCommandLine ParseUninstallCommandLine(std::string_view tail);

// One entry of the run log, by the rule of AddLogEntry (core/log_entry.h).
std::string RunLogEntry(const TLogTime& time, std::string_view text);

// The short name of a predefined registry root stored as `value`
// (0x80000002: "HKLM"), or its value in hexadecimal.
std::string RootKeyName(std::uint32_t value);

// What an undo record takes back, for the log: its kind and texts, with
// the root key of the registry kinds ("ukRemoveRegValue HKCU\Software\A | Name"); of a
// restore record only what it restores, not the old data.
std::string UndoRecordLogText(const TUndoRecord& record);

}  // namespace qz
