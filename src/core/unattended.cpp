/*
 * Supplies the answers and texts a run needs when nobody watches it. Flags of a message box become
 * a button number, and AnswerName turns such a number into a word for the log; a run's outcome
 * becomes its exit code; the uninstaller's parameters are split into options and the fixed
 * three-part form. For the log, UndoRecordLogText describes a record with the help of RootKeyName,
 * and RunLogEntry formats a finished text with its time. Nothing here shows a box or writes a
 * file.
 */
#include "core/unattended.h"

#include <algorithm>
#include <vector>

#include "core/text.h"

namespace qz {
namespace {

// The MB_* and ID* values of the system's message boxes.
constexpr unsigned kTypeMask = 0x0F, kDefMask = 0x0F00;
constexpr unsigned kOk = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
                   kRetryCancel = 5;
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdYes = 6, kIdNo = 7;

bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The restart flags count only after a successful installation, and restartStarted only when a
// restart is needed. Any outcome without a case of its own is reported as cancelled.
int SetupExitCode(TRunOutcome outcome, bool restartNeeded, bool restartStarted) {
  switch (outcome) {
    case TRunOutcome::kInstalled:
      return !restartNeeded ? ecSuccess : restartStarted ? ecRestartStarted : ecRestartNeeded;
    case TRunOutcome::kFailed:
      return ecFailed;
    case TRunOutcome::kNotInstalled:
    case TRunOutcome::kCancelled:
    default:
      return ecCancelled;
  }
}

int UnattendedAnswer(unsigned flags) {
  std::vector<int> buttons;
  switch (flags & kTypeMask) {
    // These two types return at once, so their default-button bits are ignored: a default of Retry
    // could repeat the same failure endlessly with nobody there.
    case kAbortRetryIgnore:
      return kIdAbort;  // an error offered for Retry: nobody can mend it
    case kRetryCancel:
      return kIdCancel;
    case kOkCancel:
      buttons = {kIdOk, kIdCancel};
      break;
    case kYesNoCancel:
      buttons = {kIdYes, kIdNo, kIdCancel};
      break;
    case kYesNo:
      buttons = {kIdYes, kIdNo};
      break;
    case kOk:
    default:
      buttons = {kIdOk};
      break;
  }
  // The default-button bits hold a zero-based position: 0x104 is Yes/No with index 1, so No (7).
  // 0x301 asks for a fourth button of two and falls back to the first, OK.
  const std::size_t index = (flags & kDefMask) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string AnswerName(int answer) {
  // The order must follow the button numbers from 1 to 7, since answer - 1 is the index: 6 gives
  // "Yes".
  static const char* const kNames[] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  if (answer >= kIdOk && answer <= kIdNo) {
    return kNames[answer - 1];
  }
  return std::to_string(answer);
}

UninstallCommandLine ParseUninstallCommandLine(std::string_view tail) {
  UninstallCommandLine cmd;
  std::vector<std::string> rest;
  std::size_t pos = 0;
  for (std::string param = ScanNextParam(tail, pos); !param.empty();
       param = ScanNextParam(tail, pos)) {
    // Options are taken out before the rest is counted, so /U "a.dat" /S "b.log" still leaves
    // exactly three parameters in order.
    if (SameAsciiCase(param, "/S")) {
      cmd.silent = true;
    } else if (param.size() >= 5 && SameAsciiCase(std::string_view(param).substr(0, 5), "/LOG=")) {
      cmd.runLogFile = param.substr(5);
    } else {
      rest.push_back(param);
    }
  }
  // When this fails, valid stays false and the file names empty, but silent and runLogFile keep
  // what was read, so callers must look at valid before using the files.
  if (rest.size() == 3 && SameAsciiCase(rest[0], "/U")) {
    cmd.valid = true;
    cmd.dataFile = rest[1];
    cmd.logFile = rest[2];
  }
  return cmd;
}

std::string RootKeyName(std::uint32_t value) {
  static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"};
  if (value >= 0x80000000u && value <= 0x80000006u) {
    return kNames[value - 0x80000000u];
  }
  // Highest byte first, so that the text reads like the number: 1 becomes "0x00000001". The length
  // is passed on explicitly because the bytes may be zero.
  const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                        static_cast<char>(value >> 8), static_cast<char>(value)};
  return "0x" + HexText(std::string_view(bytes, sizeof bytes));
}

std::string UndoRecordLogText(const TUndoRecord& record) {
  const char* kind = UndoKindName(record.Kind);
  std::string text = kind != nullptr ? kind : "kind " + std::to_string(record.Kind);
  std::vector<std::string> texts = record.Texts();
  // The range test relies on the registry kinds being numbered in a row from ukRemoveRegKeyTree to
  // ukRemoveRegValue. Only for these kinds is Param read as a root key.
  const bool registry = (record.Kind >= ukRemoveRegKeyTree && record.Kind <= ukRemoveRegValue) ||
                        record.Kind == ukRestoreRegValue;
  // The path, or the key and the value name, without the old data.
  const std::size_t named = record.Kind == ukRestoreLink       ? 1
                            : record.Kind == ukRestoreRegValue ? 2
                                                               : texts.size();
  // The minimum keeps a record with fewer texts than expected from being padded with empty ones.
  texts.resize(std::min(texts.size(), named));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 0) {
      text += " " + (registry ? RootKeyName(record.Param) + "\\" : std::string()) + texts[i];
    } else if (!texts[i].empty()) {
      text += " | " + texts[i];
    }
  }
  return text;
}

std::string RunLogEntry(const TLogTime& t, std::string_view text) {
  std::string entry;
  AddLogEntry(t, text.data(), text.size(), [&entry](char c) { entry.push_back(c); });
  return entry;
}

}  // namespace qz
