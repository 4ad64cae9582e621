/*
 * Checks what a run does when nobody answers its boxes: which button is chosen, which exit code is
 * returned, how the uninstaller's command line is split, and how log entries and undo records
 * become text. Each function takes plain values and is compared with an exact result, so no box
 * has to open and no log file has to be written.
 */
#include "core/unattended.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// The system's values, spelled out: the core has no <windows.h>.
constexpr unsigned kOk = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
                   kRetryCancel = 5, kDef2 = 0x100, kDef3 = 0x200, kIconQuestion = 0x20,
                   kIconHand = 0x10;
// Retry (4) and Ignore (5) have no constant here because no row expects them as an answer.
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdYes = 6, kIdNo = 7;

TEST(UnattendedTest, AnswersTheDefaultButtonAndAbortsErrors) {
  // The low bits name the set of buttons, and 0x100 or 0x200 makes the second or third one the
  // default. kYesNo | kDef2 is 0x104, so the answer is the second button, No. kYesNo | kDef3 asks
  // for a third button that does not exist and falls back to the first. Sets with Retry ignore the
  // default and answer Abort or Cancel, since repeating a failed step unattended could go on
  // forever.
  const std::pair<unsigned, int> cases[] = {
      {kOk | kIconHand, kIdOk},
      {kYesNo, kIdYes},                         // e.g. keep the newer existing file
      {kYesNo | kDef2 | kIconQuestion, kIdNo},  // e.g. not enough disk space
      {kOkCancel | kDef2, kIdCancel},
      {kYesNoCancel | kDef3, kIdCancel},
      {kAbortRetryIgnore | kDef2, kIdAbort},  // Retry is the default, nobody can mend it
      {kAbortRetryIgnore, kIdAbort},
      {kRetryCancel, kIdCancel},
      {kYesNo | kDef3, kIdYes},  // a default button the box does not have
  };
  for (const auto& [flags, answer] : cases) {
    EXPECT_EQ(UnattendedAnswer(flags), answer) << std::hex << flags;
  }
  EXPECT_EQ(AnswerName(kIdAbort), "Abort");
  EXPECT_EQ(AnswerName(kIdNo), "No");
  // An id without a name is given as its number.
  EXPECT_EQ(AnswerName(0), "0");
}

TEST(UnattendedTest, SetupExitCodes) {
  // The codes are those of Windows Installer. The outcome is looked at first: the restart flags
  // change the code of an installed run only, and the third argument counts only together with the
  // second.
  EXPECT_EQ(SetupExitCode(TRunOutcome::kInstalled, false), 0);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kInstalled, true), 3010);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kInstalled, true, true), 1641);  // restarting
  EXPECT_EQ(SetupExitCode(TRunOutcome::kInstalled, false, true), 0);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kFailed, true, true), 1603);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kNotInstalled, true), 1602);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kCancelled, false), 1602);
  EXPECT_EQ(SetupExitCode(TRunOutcome::kFailed, true), 1603);
}

TEST(UnattendedTest, UninstallCommandLine) {
  struct Case {
    const char* tail;
    bool valid;
    const char* data;
    const char* log;
    bool silent;
    const char* runLog;
  };
  // /S and /LOG= are taken out wherever they stand; what remains must be /U and exactly two names.
  // Otherwise both names stay empty, but the options still apply, as /X d l /S shows with silent
  // set.
  const Case cases[] = {
      {R"(/U "C:\A B\UNINST0.000" "C:\A B\UNINST1.000")", true, "C:\\A B\\UNINST0.000",
       "C:\\A B\\UNINST1.000", false, ""},
      {R"(/u d l /s "/LOG=C:\x y.log")", true, "d", "l", true, "C:\\x y.log"},
      {R"(/S /LOG=a.log /U d l)", true, "d", "l", true, "a.log"},  // options anywhere
      {R"(/U d)", false, "", "", false, ""},
      {R"(/U d l extra)", false, "", "", false, ""},
      {R"(/X d l /S)", false, "", "", true, ""},
      {R"(/U d /SILENT l)", false, "", "", false, ""},  // not an option: four files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    const UninstallCommandLine cmd = ParseUninstallCommandLine(c.tail);
    EXPECT_EQ(cmd.valid, c.valid);
    EXPECT_EQ(cmd.dataFile, c.data);
    EXPECT_EQ(cmd.logFile, c.log);
    EXPECT_EQ(cmd.silent, c.silent);
    EXPECT_EQ(cmd.runLogFile, c.runLog);
  }
}

TEST(UnattendedTest, LogEntries) {
  // Single digits make the padding visible: 9 seconds become 09, and 42 milliseconds become 042.
  const TLogTime t{2026, 12, 5, 7, 3, 9, 42};
  EXPECT_EQ(RunLogEntry(t, "Installed C:\\APP\\A.EXE"),
            "2026-12-05 07:03:09.042 Installed C:\\APP\\A.EXE\r\n");
  // A box text: its lines indented under the first, empty lines left out.
  EXPECT_EQ(RunLogEntry(t, "Box: first.\r\n\r\nsecond\r\n\n\nthird\rfourth\n"),
            "2026-12-05 07:03:09.042 Box: first.\r\n    second\r\n    third\r\n    fourth\r\n");
  EXPECT_EQ(RunLogEntry(t, ""), "2026-12-05 07:03:09.042 \r\n");
  // An empty first line stays the entry's line; the text starts below it.
  EXPECT_EQ(RunLogEntry(t, "\r\nbody"), "2026-12-05 07:03:09.042 \r\n    body\r\n");
  // Double-byte texts pass unchanged (no trail byte is a line break).
  EXPECT_EQ(RunLogEntry(t, "\xB0\xB2\xD7\xB0"), "2026-12-05 07:03:09.042 \xB0\xB2\xD7\xB0\r\n");
}

TEST(UnattendedTest, UndoRecordsForTheLog) {
  const auto record = [](TUndoKind kind, std::string data, std::uint32_t param) {
    TUndoRecord r;
    r.Kind = kind;
    r.Data = std::move(data);
    r.Param = param;
    return r;
  };
  using namespace std::string_literals;
  // Data holds texts that each end in a zero byte, and the entry shows at most the first two,
  // leaving out an empty one and any stored type or bytes. Param becomes a root key prefix for the
  // registry kinds only; for ukRestoreLink it holds flags. Some literals are split because "\0"
  // followed by 1 would be read as the single octal escape "\01".
  const std::pair<TUndoRecord, const char*> cases[] = {
      {record(ukRemoveFile, "C:\\APP\\A.DLL\0C:\\APP\\qz-00001.tmp\0"s, 0),
       "ukRemoveFile C:\\APP\\A.DLL | C:\\APP\\qz-00001.tmp"},
      {record(ukRemoveFile, "C:\\APP\\B.EXE\0\0"s, 0), "ukRemoveFile C:\\APP\\B.EXE"},
      {record(ukRestoreFile, "C:\\APP\\A.DLL\0C:\\APP\\qz-00002.tmp\0"s, 0),
       "ukRestoreFile C:\\APP\\A.DLL | C:\\APP\\qz-00002.tmp"},
      {record(ukRemoveRegValue, "Software\\S\0Path\0"s, 0x80000002u),
       "ukRemoveRegValue HKLM\\Software\\S | Path"},
      {record(ukRemoveEmptyRegKey, "Software\\S\0"s, 0x80000001u),
       "ukRemoveEmptyRegKey HKCU\\Software\\S"},
      {record(ukRestoreRegValue,
              "Software\\U\0Old\0"
              "1\0"
              "6F6C6400\0"s,
              0x80000001u),
       "ukRestoreRegValue HKCU\\Software\\U | Old"},
      {record(ukRestoreLink,
              "C:\\M\\A.lnk\0"
              "4C00\0"
              "0080C1D23AC0C601\0"s,
              ufShellNotify),
       "ukRestoreLink C:\\M\\A.lnk"},
      {record(static_cast<TUndoKind>(kLastUndoKind + 1), "x\0"s, 0), "kind 14 x"},
  };
  for (const auto& [r, text] : cases) {
    EXPECT_EQ(UndoRecordLogText(r), text);
  }
  EXPECT_EQ(RootKeyName(0x80000000u), "HKCR");
  // A root without a short name is written as its hexadecimal value.
  EXPECT_EQ(RootKeyName(0x80000007u), "0x80000007");
}

}  // namespace
}  // namespace qz
