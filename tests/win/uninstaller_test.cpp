// The uninstaller's run, in-process: an installation's log made with the
// engine's own steps, then DEDARU32's run over it with the boxes answered
// here.
#include "uninst/uninstaller.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/format/undo_log.h"
#include "core/format_text.h"
#include "core/startup_rules.h"
#include "engine/inst_func.h"
#include "engine/undo_playback.h"
#include "engine/uninstall_reg.h"
#include "install_test_support.h"
#include "uninst/uninst_texts.h"
#include "win/fault_seam.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/system_dirs.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

using test::DirThere;
using test::FileThere;
using test::ReadFileText;
using test::WriteFileText;

constexpr char kBaseKey[] = "Software\\QzTest\\Uninst";
constexpr char kProduct[] = "示例软件 1.0";

// The process was stopped here (the test's stand-in for a kill).
struct Killed {};

// Answers the run's boxes from a queue, keeps what it showed, follows the
// progress; can stop the run at a chosen point.
class FakeUi : public TUninstallUi {
 public:
  struct Shown {
    std::string text, caption;
    UINT flags;
    bool playback = false;  // through PlaybackBox
  };
  int PlaybackBox(const std::string& text, const std::string& caption, UINT flags) override {
    const int answer = Box(text, caption, flags);
    boxes.back().playback = true;
    return answer;
  }
  int Box(const std::string& text, const std::string& caption, UINT flags) override {
    if (killed) {
      throw Killed();
    }
    boxes.push_back(Shown{text, caption, flags});
    if (killAtCaption == caption) {
      killed = true;
      throw Killed();
    }
    if ((flags & MB_TYPEMASK) == MB_OK) {
      return IDOK;
    }
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return IDNO;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetTitle(const std::string& t) override {
    if (!titleFailure.empty()) {
      throw std::runtime_error(titleFailure);
    }
    title = t;
  }
  void ShowProgress(const std::string& text, std::size_t t) override {
    progressText = text;
    total = t;
  }
  void SetProgress(std::size_t d) override {
    done = d;
    if (killAfter != 0 && d == killAfter) {
      killed = true;
      throw Killed();
    }
  }
  void HideProgress() override {}

  std::vector<Shown> boxes;
  std::deque<int> answers;
  std::string title, progressText;
  std::size_t total = 0, done = 0;
  std::size_t killAfter = 0;  // stop once this many records are played back
  std::string killAtCaption;  // stop when a box with this caption shows
  std::string titleFailure;   // the window's title cannot be set: this error
  bool killed = false;
};

class UninstallerTest : public ::testing::Test {
 protected:
  // What was there before the installation: the INI file with a section of
  // its own, the parent of the product's key.
  void SetUp() override {
    WriteFileText(ini_, "[Other]\r\nKeep=1\r\n");
    test::SetValue(HKEY_CURRENT_USER, "Software\\QzTest", "Keep", REG_SZ, test::Sz("1"));
  }
  void TearDown() override {
    fault_seam::Reset();
    DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest");
    DeleteRegKeyTree(HKEY_LOCAL_MACHINE, EntryKey());
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, key.Receive()) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(key.Get(), shared_.c_str());
    }
  }

  // An installation as setup makes it: the application directory with a
  // subdirectory, the uninstaller's data file, files, a shared file whose
  // count is raised (Windows 4 and later), a registry key and an INI
  // value; then the log is saved.
  // With `entry`, the product's entry in the list of installed programs
  // too (Windows 4 and later).
  void Install(int sharedUsers = 1, bool entry = false) {
    TUndoChanges& log = log_;
    ASSERT_TRUE(CreateDirectoryA(app_.c_str(), nullptr));
    log.AddRecord(ukRemoveDirectory, {app_}, 0);
    files_ = ReserveUninstallFiles(app_, log);
    if (entry) {
      ASSERT_TRUE(RegisterUninstaller(kProduct, false, WindowsDirPath(), files_, log));
    }
    ASSERT_TRUE(CreateDirectoryA((app_ + "\\Sub").c_str(), nullptr));
    log.AddRecord(ukRemoveDirectory, {app_ + "\\Sub"}, 0);
    for (const char* name : {"\\PROG.EXE", "\\Sub\\README.TXT"}) {
      WriteFileText(app_ + name, name);
      log.AddRecord(ukRemoveFile, {app_ + name, ""}, 0);
    }
    WriteFileText(shared_, "shared");
    for (int i = 0; i < sharedUsers; ++i) {
      RaiseSharedCount(shared_, i > 0);
    }
    log.AddRecord(ukRemoveFile, {shared_, ""}, ufSharedCount);
    test::SetValue(HKEY_CURRENT_USER, kBaseKey, "Path", REG_SZ, test::Sz(app_));
    log.AddRecord(ukRemoveRegKeyTree, {kBaseKey}, test::kHKCU);
    WritePrivateProfileStringA("Sample", "Dir", app_.c_str(), ini_.c_str());
    log.AddRecord(ukRemoveIniValue, {ini_, "Sample", "Dir"}, 0);
    log.SaveToFile(files_.LogFile);
  }

  static std::string EntryKey() { return std::string(kUninstallKey) + "\\" + kProduct + "_qz1"; }

  std::string CommandLine() const {
    return "/U \"" + files_.DataFile + "\" \"" + files_.LogFile + "\"";
  }

  // The scratch tree, the test's key and the shared file's count.
  std::string Snapshot() const {
    std::string out;
    test::DumpTree(base_.Path(), out);
    test::DumpKey(HKEY_CURRENT_USER, "Software\\QzTest", out);
    const test::RegValue count = test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, shared_);
    out += "count " + std::to_string(count.type) + ":" + test::Hex(count.data) + "\n";
    return out;
  }

  test::ScratchDir base_{"uninst"};
  const std::string app_ = base_ / "示例";
  const std::string shared_ = base_ / "SHARED.DLL";
  const std::string ini_ = base_ / "sample.ini";
  TUndoChanges log_{kProduct, false};
  TUninstallFiles files_;
};

TEST_F(UninstallerTest, RemovesEverythingAndTheLogAndSaysSo) {
  const std::string before = Snapshot();
  Install();
  FakeUi ui;
  ui.answers = {IDYES, IDYES};  // remove the product; the shared file too
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueRemoved);

  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[0].text, FormatText(kConfirmFmt, {kProduct}));
  EXPECT_EQ(ui.boxes[0].caption, "反安装");
  EXPECT_EQ(ui.boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(ui.boxes[1].caption, "清除共享的文件吗?");
  EXPECT_TRUE(ui.boxes[1].playback) << "the playback's box, with no owner";
  EXPECT_FALSE(ui.boxes[0].playback || ui.boxes[2].playback);
  EXPECT_EQ(ui.boxes[2].text, std::string(kProduct) + " 已经成功地从你的计算机清除.");
  EXPECT_EQ(ui.title, std::string("反安装 - ") + kProduct);
  EXPECT_EQ(ui.total, log_.Records().size());
  EXPECT_EQ(ui.done, ui.total);
  // Back to the state before: no log, no data file, no directory.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(UninstallerTest, UnattendedRemovalShowsNothingKeepsTheSharedFileAndLogsTheRun) {
  Install();
  const std::string runLog = base_ / "removal.log";
  FakeUi ui;  // no answers: a box reaching the user fails the test
  EXPECT_EQ(RunUninstaller(CommandLine() + " /S \"/LOG=" + runLog + "\"", ui), ueRemoved);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.progressText.empty());  // no progress window either
  EXPECT_FALSE(DirThere(app_));
  EXPECT_FALSE(FileThere(files_.LogFile));
  // The shared-file question's unattended answer is No: the file stays, its
  // count is gone.
  EXPECT_EQ(ReadFileText(shared_), "shared");
  EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, shared_).type, REG_NONE);
  const std::string logged = ReadFileText(runLog);
  for (const std::string& entry :
       {"Removed: ukRemoveFile " + app_ + "\\PROG.EXE\r\n",
        "Removed: ukRemoveRegKeyTree HKCU\\" + std::string(kBaseKey) + "\r\n",
        std::string("Box \"清除共享的文件吗?\": "), std::string("Answer: No (unattended)\r\n"),
        std::string("Uninstaller ends with exit code 0\r\n")}) {
    EXPECT_NE(logged.find(entry), std::string::npos) << entry << "\n" << logged;
  }
}

TEST_F(UninstallerTest, NoChangesNothing) {
  Install();
  const std::string installed = Snapshot();
  FakeUi ui;
  ui.answers = {IDNO};
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueDeclined);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(Snapshot(), installed);
}

// An error nothing in the run expects (here the window's title) ends the
// run with "not all removed": boxed for a user, only logged under /S.
TEST_F(UninstallerTest, UnexpectedErrorIsBoxedOnlyWhereAUserReadsIt) {
  Install();
  const std::string installed = Snapshot();
  const std::string runLog = base_ / "removal.log";
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "/S" : "interactive");
    FakeUi ui;
    ui.titleFailure = "Out of memory";
    const std::string options = std::string(silent ? " /S" : "") + " \"/LOG=" + runLog + "\"";
    EXPECT_EQ(RunUninstaller(CommandLine() + options, ui), ueNotAllRemoved);
    if (silent) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, ExceptionBoxText("Out of memory"));
      EXPECT_EQ(ui.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    }
    const std::string logged = ReadFileText(runLog);
    EXPECT_NE(logged.find("Error: Out of memory"), std::string::npos) << logged;
    EXPECT_NE(logged.find("exit code " + std::to_string(ueNotAllRemoved)), std::string::npos);
    DeleteFileA(runLog.c_str());
    EXPECT_EQ(Snapshot(), installed);  // nothing was removed
  }
}

TEST_F(UninstallerTest, DirectoryWithAUsersFileStaysAndTheBoxSaysWhere) {
  Install();
  const std::string mine = app_ + "\\Sub\\我的笔记.txt";
  WriteFileText(mine, "mine");
  FakeUi ui;
  ui.answers = {IDYES, IDYES};
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueRemoved);
  ASSERT_FALSE(ui.boxes.empty());
  // Only the innermost directory is named: its parent stays because of it.
  EXPECT_EQ(ui.boxes.back().text, std::string(kProduct) + " 已经成功地从你的计算机清除." +
                                      "\r\n\r\n以下目录还有你的文件, 所以没有被清除:\r\n" + app_ +
                                      "\\Sub");
  EXPECT_EQ(ReadFileText(mine), "mine");
  EXPECT_FALSE(FileThere(files_.LogFile));
  EXPECT_FALSE(FileThere(files_.DataFile));
  EXPECT_FALSE(FileThere(app_ + "\\PROG.EXE"));
}

TEST_F(UninstallerTest, WrongCommandLinesGetTheUsageBox) {
  Install();
  const std::string installed = Snapshot();
  const std::string data = "\"" + files_.DataFile + "\"";
  const std::string log = "\"" + files_.LogFile + "\"";
  const std::string cases[] = {"",
                               "/U",
                               "/U " + data,
                               "/X " + data + " " + log,
                               "/U " + data + " " + log + " extra",
                               data + " " + log};
  for (const std::string& tail : cases) {
    SCOPED_TRACE(tail);
    FakeUi ui;
    EXPECT_EQ(RunUninstaller(tail, ui), ueCommandLine);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kUsageText);
    EXPECT_EQ(ui.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONHAND));
  }
  FakeUi lower;
  lower.answers = {IDNO};
  EXPECT_EQ(RunUninstaller("/u " + data + " " + log, lower), ueDeclined);
  EXPECT_EQ(Snapshot(), installed);
}

// A log that cannot be used changes nothing, and the box names the file.
TEST_F(UninstallerTest, MissingOrDamagedLogChangesNothing) {
  Install();
  const std::string good = ReadFileText(files_.LogFile);
  struct Case {
    const char* name;
    std::string file;  // empty: no log at all
    const char* fmt;
  };
  Case cases[] = {
      {"missing", "", kLogMissingFmt},
      {"flipped signature byte", good, kLogDamagedFmt},
      {"flipped record count", good, kLogDamagedFmt},
      {"cut in the last record", good.substr(0, good.size() - 3), kLogDamagedFmt},
      {"cut in the header", good.substr(0, 40), kLogDamagedFmt},
      {"empty file", std::string(), kLogDamagedFmt},
  };
  cases[1].file[2] ^= 0x20;
  cases[2].file[8] ^= 0x01;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(files_.LogFile.c_str());
    if (c.fmt != kLogMissingFmt) {
      WriteFileText(files_.LogFile, c.file);
    }
    const std::string state = Snapshot();
    FakeUi ui;
    EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueLogUnusable);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, FormatText(c.fmt, {files_.LogFile}));
    EXPECT_NE(ui.boxes[0].text.find("没有更改任何东西."), std::string::npos);
    EXPECT_EQ(Snapshot(), state);
  }
}

TEST_F(UninstallerTest, OneUninstallerPerLog) {
  Install();
  // Another spelling of the same path names the same mutex.
  std::string upper = files_.LogFile;
  CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
  EXPECT_EQ(UninstallMutexName(upper), UninstallMutexName(files_.LogFile));
  EXPECT_NE(UninstallMutexName(files_.DataFile), UninstallMutexName(files_.LogFile));
  // Shared by all sessions where the system has several: the prefix works
  // there (the mutex below is made with it) and stays away from NT 4.0 and
  // the 95 family, where it would make CreateMutex fail.
  EXPECT_EQ(UninstallMutexName(upper).rfind("Global\\", 0) == 0, WindowsMajorVersion() >= 5);

  const std::string installed = Snapshot();
  KernelHandle other(CreateMutexA(nullptr, FALSE, UninstallMutexName(upper).c_str()));
  ASSERT_TRUE(other.Valid());
  FakeUi ui;
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueBusy);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, FormatText(kBusyFmt, {files_.LogFile}));
  EXPECT_EQ(Snapshot(), installed);
}

// A log that others than the administrators may change is refused by an
// uninstaller with administrator's rights before it changes anything; the
// 95 family, which has no security, takes it.
TEST_F(UninstallerTest, LogThatOthersMayChangeIsRefused) {
  Install();
  test::SetDacl(files_.LogFile, "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)");
  const std::string installed = Snapshot();
  FakeUi ui;
  if (test::Win95Family()) {
    ui.answers = {IDYES, IDYES};
    EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueRemoved);
    return;
  }
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueLogUnprotected);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, FormatText(kLogUnprotectedFmt, {files_.LogFile}));
  EXPECT_EQ(ui.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONHAND));
  EXPECT_EQ(Snapshot(), installed);
}

// Stopped after any number of records, then run again: the same end state
// as one run, and another product's use of the shared file is taken away
// only once.
TEST_F(UninstallerTest, StoppedAnywhereThenRunAgainEndsTheSame) {
  Install(2);  // another product uses the shared file too
  const std::string installed = Snapshot();
  const std::size_t records = log_.Records().size();
  // One whole run for comparison.
  std::string expected;
  {
    FakeUi ui;
    ui.answers = {IDYES};
    ASSERT_EQ(RunUninstaller(CommandLine(), ui), ueRemoved);
    expected = Snapshot();
  }
  EXPECT_NE(expected.find("count 4:01000000"), std::string::npos) << expected;
  for (std::size_t stop = 1; stop < records; ++stop) {
    SCOPED_TRACE("stopped after " + std::to_string(stop));
    // Back to the installed state.
    DeleteDirTree(base_.Path());
    CreateDirectoryA(base_.Path().c_str(), nullptr);
    TearDown();
    SetUp();
    log_ = TUndoChanges(kProduct, false);
    Install(2);
    ASSERT_EQ(Snapshot(), installed);

    FakeUi first;
    first.answers = {IDYES};
    first.killAfter = stop;
    EXPECT_THROW(RunUninstaller(CommandLine(), first), Killed);
    FakeUi second;
    second.answers = {IDYES};
    EXPECT_EQ(RunUninstaller(CommandLine(), second), ueRemoved);
    EXPECT_EQ(second.total, records - stop);
    EXPECT_EQ(Snapshot(), expected);
  }
}

// Stopped while the shared-file question is up: the count is gone already;
// the next run asks again instead of keeping the file silently.
TEST_F(UninstallerTest, StoppedAtTheSharedFileQuestionAsksAgain) {
  const std::string before = Snapshot();
  Install(1);
  FakeUi first;
  first.answers = {IDYES};
  first.killAtCaption = "清除共享的文件吗?";
  EXPECT_THROW(RunUninstaller(CommandLine(), first), Killed);
  EXPECT_TRUE(FileThere(shared_));
  FakeUi second;
  second.answers = {IDYES, IDYES};
  EXPECT_EQ(RunUninstaller(CommandLine(), second), ueRemoved);
  ASSERT_EQ(second.boxes.size(), 3u);
  EXPECT_EQ(second.boxes[1].text, SharedFileQuestion(shared_));
  EXPECT_EQ(Snapshot(), before);
}

// A record this version does not know is passed over; a record that fails
// stays in the log for another run, with the directories that are still
// there, and the box names its item.
TEST_F(UninstallerTest, UnknownKindsPassAndFailuresStayInTheLog) {
  Install();
  TUndoChanges log = log_;
  log.AddRecord(static_cast<TUndoKind>(42), {"from a newer setup"}, 0);
  log.AddRecord(ukRemoveRegValue, {"Software\\QzTest\\Bad", "V"}, 0x12345678);  // no such root
  log.SaveToFile(files_.LogFile);
  FakeUi ui;
  ui.answers = {IDYES, IDYES};
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueNotAllRemoved);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text,
            FormatText(kNotRemovedFmt, {kProduct}) + "\r\nSoftware\\QzTest\\Bad" + kNotRemovedHint);
  EXPECT_FALSE(FileThere(app_ + "\\PROG.EXE"));
  EXPECT_FALSE(test::KeyThere(HKEY_CURRENT_USER, kBaseKey));
  WinFile file(files_.LogFile, WinFile::Mode::kReadShareRead);
  const TUndoLogFile rest = ReadUndoLog(file);
  // With the application directory, which holds the log: the next run
  // removes it when it can.
  ASSERT_EQ(rest.Records.size(), 2u);
  EXPECT_EQ(UndoRecordLogText(rest.Records[0]), "ukRemoveDirectory " + app_);
  EXPECT_EQ(rest.Records[1].Param, 0x12345678u);
  EXPECT_EQ(rest.Progress.PlayedRecords, 0);
}

// A file in use goes at the next restart, and the box says so.
TEST_F(UninstallerTest, FileInUseGoesAtTheRestart) {
  Install();
  const std::string busy = app_ + "\\PROG.EXE";
  FileHandle open(
      CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open.Valid());
  FakeUi ui;
  ui.answers = {IDYES, IDYES};
  EXPECT_EQ(RunUninstaller(CommandLine(), ui), ueRestartNeeded);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text,
            std::string(kProduct) + " 已经成功地从你的计算机清除." + kRestartText);
  EXPECT_FALSE(FileThere(files_.LogFile));
  open.Close();
  if (test::Win95Family()) {
    const std::string wininit = ReadFileText(WindowsDirPath() + "\\WININIT.INI");
    EXPECT_NE(wininit.find("NUL="), std::string::npos) << wininit;
  } else {
    const test::RegValue pending =
        test::QueryValue(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                         "PendingFileRenameOperations");
    EXPECT_NE(pending.data.find("PROG.EXE"), std::string::npos);
  }
}

// A file that can be removed neither now nor at the next restart: the
// product's entry in the list of installed programs stays, with the log of
// what is left, and starts the uninstaller again; once the file is free
// that run removes the rest, the entry last.
TEST_F(UninstallerTest, UnfinishedRemovalKeepsItsEntryForTheNextRun) {
  if (WindowsMajorVersion() < 4) {
    GTEST_SKIP() << "no list of installed programs before Windows 4";
  }
  const std::string before = Snapshot();
  Install(1, true);
  const std::string busy = app_ + "\\PROG.EXE";
  FileHandle held(CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  if (test::Win95Family()) {
    fault_seam::ArmFor(TSystemOp::kFileCreate, WindowsDirPath() + "\\WININIT.INI",
                       ERROR_ACCESS_DENIED);
  } else {
    fault_seam::ArmFor(TSystemOp::kMove, busy, ERROR_ACCESS_DENIED);
  }
  FakeUi first;
  first.answers = {IDYES, IDYES};  // the removal, the shared file
  EXPECT_EQ(RunUninstaller(CommandLine(), first), ueNotAllRemoved);
  EXPECT_TRUE(fault_seam::Fired());
  fault_seam::Reset();
  ASSERT_FALSE(first.boxes.empty());
  EXPECT_EQ(first.boxes.back().text, FormatText(kNotRemovedFmt, {kProduct}) + "\r\n" + busy +
                                         kNotRemovedHint + FormatText(kEntryKeptFmt, {kProduct}));
  EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString").data,
            test::Sz(UninstallString(WindowsDirPath(), files_)));
  {
    // Left for the next run: the entry, played last, then the application
    // directory (it holds the log) and the file.
    WinFile file(files_.LogFile, WinFile::Mode::kReadShareRead);
    const TUndoLogFile rest = ReadUndoLog(file);
    std::vector<std::string> left;
    for (const TUndoRecord& r : rest.Records) {
      left.push_back(UndoRecordLogText(r));
    }
    EXPECT_EQ(left,
              (std::vector<std::string>{"ukRemoveRegKeyTree HKLM\\" + EntryKey(),
                                        "ukRemoveDirectory " + app_, "ukRemoveFile " + busy}));
  }
  held.Close();

  const std::string runLog = base_ / "run.log";
  FakeUi second;
  second.answers = {IDYES};
  EXPECT_EQ(RunUninstaller(CommandLine() + " /LOG=\"" + runLog + "\"", second), ueRemoved);
  EXPECT_FALSE(test::KeyThere(HKEY_LOCAL_MACHINE, EntryKey()));
  const std::string text = ReadFileText(runLog);
  DeleteFileA(runLog.c_str());
  const std::size_t entry = text.find("Removed: ukRemoveRegKeyTree HKLM\\" + EntryKey());
  ASSERT_NE(entry, std::string::npos) << text;
  EXPECT_EQ(text.find("Removed: ", entry + 1), std::string::npos) << "the entry is not the last";
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace qz
