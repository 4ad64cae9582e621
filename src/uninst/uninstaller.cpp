#include "uninst/uninstaller.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/file_protection.h"
#include "core/format/errors.h"
#include "core/format/undo_log.h"
#include "core/format_text.h"
#include "core/silent_abort.h"
#include "core/startup_rules.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/uninstall_plan.h"
#include "engine/inst_func.h"
#include "engine/run_log.h"
#include "engine/undo_playback.h"
#include "uninst/uninst_texts.h"
#include "win/file_security.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/system_dirs.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The final box lists at most this many items; the rest are counted.
constexpr std::size_t kMaxListedItems = 10;

bool FilePresent(const std::string& path) {
  const std::uint32_t attrs = QueryPathAttributes(path);
  return attrs != kInvalidAttributes && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The directory part of `path` with its backslash, and the name behind it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t pos = path.find_last_of("\\:");
  if (pos == std::string::npos) {
    return {std::string(), path};
  }
  return {path.substr(0, pos + 1), path.substr(pos + 1)};
}

// True when `dataFile` is the data file that belongs to `logFile`:
// UNINST0.nnn beside UNINST1.nnn.  Only then is it deleted by name: the
// command line could name any file.
bool IsDataFileOf(const std::string& dataFile, const std::string& logFile) {
  const auto [dataDir, dataName] = SplitPath(FullPathOf(dataFile));
  const auto [logDir, logName] = SplitPath(FullPathOf(logFile));
  return SameTextAsciiCase(dataDir, logDir) && dataName.size() == 11 && logName.size() == 11 &&
         SameTextAsciiCase(dataName.substr(0, 8), "UNINST0.") &&
         SameTextAsciiCase(logName.substr(0, 8), "UNINST1.") &&
         dataName.substr(8) == logName.substr(8);
}

// Held for the whole run: a second uninstaller of the same log finds the
// mutex taken.
class TUninstallLock {
 public:
  explicit TUninstallLock(const std::string& logFile)
      : mutex_(CreateMutexA(nullptr, FALSE, UninstallMutexName(logFile).c_str())),
        acquired_(mutex_.Valid() && GetLastError() != ERROR_ALREADY_EXISTS) {}
  bool Acquired() const { return acquired_; }

 private:
  KernelHandle mutex_;
  bool acquired_;
};

// The log's records not yet played back, its title and flags; or the box
// that says why it cannot be used.
struct TLoadedLog {
  TUndoLogFile file;
  std::string errorText;
  bool othersMayChange = false;  // LogOthersMayChange, read while the log was open
};

// Whether somebody besides SYSTEM, the administrators and the user running
// the uninstaller can have changed the open log `file` (core/file_protection.h);
// false on the 95 family, which has no security.  Asked of the handle the
// log is read through: nobody can swap the file in between.
bool LogOthersMayChange(const WinFile& file, const std::string& logFile) {
  return RunningOnNT() &&
         OthersMayChange(ReadFileSecurityFacts(file.Handle(), FullPathOf(logFile)));
}

// An uninstaller with administrator's rights refuses a log that others may
// have changed: they would make it delete any file or key, or call any
// library.  Whether the installation was an administrator's does not
// count here: that flag is in the file.
bool RefusesUnprotectedLog(const TLoadedLog& loaded, const std::string& logFile,
                           const TMessageBoxFn& box) {
  if (!loaded.othersMayChange || !HasAdminRights()) {
    return false;
  }
  RunLog().Write("The log can be changed by others than the administrators");
  box(FormatText(kLogUnprotectedFmt, {logFile}), kUninstCaption, MB_OK | MB_ICONHAND);
  return true;
}

TLoadedLog LoadLog(const std::string& logFile) {
  TLoadedLog loaded;
  const std::uint32_t attrs = QueryPathAttributes(logFile);
  if (attrs == kInvalidAttributes) {
    loaded.errorText = FormatText(kLogMissingFmt, {logFile});
    return loaded;
  }
  try {
    WinFile file(logFile, WinFile::Mode::kReadShareRead);
    loaded.file = ReadUndoLog(file);
    loaded.othersMayChange = LogOthersMayChange(file, logFile);
  } catch (const EFormatError&) {
    loaded.errorText = FormatText(kLogDamagedFmt, {logFile});
  } catch (const std::exception& e) {
    loaded.errorText = FormatText(kLogUnreadableFmt, {logFile, e.what()});
  }
  return loaded;
}

// Keeps the log's header in step with the playback: after every record
// the played count, and the mark that a shared count was already lowered.
class TProgressRecorder {
 public:
  TProgressRecorder(const std::string& logFile, const TUndoLogProgress& start)
      : file_(logFile, WinFile::Mode::kUpdate), progress_(start) {}

  // The newest `played` records are played back (or passed over).
  void Passed(std::size_t played) {
    progress_.PlayedRecords = static_cast<std::uint16_t>(played);
    progress_.ResumeFlags = 0;
    Write();
  }
  void SharedCountLowered() {
    progress_.ResumeFlags = kResumeSharedCountLowered;
    Write();
  }
  void Close() { file_.Close(); }

 private:
  void Write() {
    WriteUndoLogProgress(file_, progress_);
    file_.Flush();
  }

  WinFile file_;
  TUndoLogProgress progress_;
};

std::string ListItems(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kMaxListedItems; ++i) {
    text += "\r\n" + items[i];
  }
  if (items.size() > kMaxListedItems) {
    text += "\r\n" + FormatText(kMoreItemsFmt, {items.size() - kMaxListedItems});
  }
  return text;
}

// The directories the installation created that are still there, deepest
// first: the log's own directory was still in use when the playback came
// to it.  Returns those that stay (they hold files of the user's).
std::vector<std::string> RemoveCreatedDirs(const std::vector<TUndoRecord>& records) {
  SetCurrentDirectoryA(WindowsDirPath().c_str());
  std::vector<std::string> kept;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->Kind != ukRemoveDirectory) {
      continue;
    }
    const std::vector<std::string> texts = it->Texts();
    if (texts.empty() || texts[0].empty() || !DirectoryPresent(texts[0])) {
      continue;
    }
    if (!RemoveDirectoryA(texts[0].c_str())) {
      bool listed = false;
      for (const std::string& k : kept) {
        listed = listed || SameTextAsciiCase(k, texts[0]);
      }
      if (!listed) {
        kept.push_back(texts[0]);
      }
    }
  }
  return kept;
}

// Of the directories that stay, those that are not merely the parent of
// another one that stays: where the user's files are.
std::vector<std::string> InnermostDirs(const std::vector<std::string>& dirs) {
  std::vector<std::string> innermost;
  for (const std::string& dir : dirs) {
    const std::string prefix = EnsureTrailingBackslash(dir);
    bool parent = false;
    for (const std::string& other : dirs) {
      parent = parent || (other.size() > prefix.size() &&
                          SameTextAsciiCase(other.substr(0, prefix.size()), prefix));
    }
    if (!parent) {
      innermost.push_back(dir);
    }
  }
  return innermost;
}

// The records of `records` that lead the user back to the uninstaller of
// `logFile`: its entry in the list of installed programs, and the icons
// whose command line starts it with this log (the link's arguments, or the
// item's command line as Program Manager describes it).
std::vector<bool> FindWaysBack(const std::vector<TUndoRecord>& records,
                               const std::string& logFile) {
  const std::string fullLog = FullPathOf(logFile);
  std::optional<TComInitialization> com;
  return WaysBack(records, [&](const TUndoRecord& record) {
    const std::vector<std::string> texts = record.Texts();
    std::optional<std::string> command;
    const bool progman = record.Kind == ukRemoveProgramItem;
    if (progman) {
      command = ProgmanItemCommandLine(texts[0], texts[1]);
    } else if (FilePresent(texts[0])) {
      try {
        if (!com) {
          com.emplace();
        }
      } catch (const std::exception&) {
        return false;
      }
      command = ReadShellLinkArguments(texts[0]);
    }
    if (!command) {
      return false;
    }
    const std::string named = UninstallLogOfCommand(*command, progman);
    return !named.empty() && SameTextAsciiCase(FullPathOf(named), fullLog);
  });
}

// The sentence of the final box for a way back that stays.
std::string WayBackText(const TUndoRecord& record, const std::string& product) {
  if (IsUninstallEntryRecord(record)) {
    return FormatText(kEntryKeptFmt, {product});
  }
  if (!IsIconRecord(record)) {
    return std::string();  // what holds the icon
  }
  const std::vector<std::string> texts = record.Texts();
  if (record.Kind == ukRemoveProgramItem) {
    return FormatText(kIconKeptFmt, {texts[1]});
  }
  const std::string name = SplitPath(texts[0]).second;
  return FormatText(kIconKeptFmt, {name.substr(0, name.size() - 4)});  // without ".lnk"
}

// A file in use is deleted at the next restart.
void DeleteAtRestart(const std::string& fileName) {
  const std::string winDir = WindowsDirPath();
  QueueRestartMove(fileName, "", winDir, [&winDir] {
    return MakeUniquePathFrom(winDir, ".tmp", GetTickCount(),
                              [](const std::string& path) { return PathPresent(path); });
  });
}

// The user interface of /S: no window, every box answered as nobody is
// there to click.  The shared-file question keeps the file, as its text
// recommends when in doubt.
class TUnattendedUninstallUi : public TUninstallUi {
 public:
  explicit TUnattendedUninstallUi(TUninstallUi& ui) : ui_(ui) {}
  int Box(const std::string& /*text*/, const std::string& caption, UINT flags) override {
    return caption == kSharedFileCaption ? IDNO : UnattendedAnswer(flags);
  }
  void SetTitle(const std::string& title) override { ui_.SetTitle(title); }
  void ShowProgress(const std::string& /*text*/, std::size_t /*total*/) override {}
  void SetProgress(std::size_t /*done*/) override {}
  void HideProgress() override {}

 private:
  TUninstallUi& ui_;
};

// The run after the command line was read; `ui` is the user's or the
// unattended one.
int Uninstall(const UninstallCommandLine& cmd, TUninstallUi& ui);

}  // namespace

std::string UninstallMutexName(const std::string& logFile) {
  std::string path = FullPathOf(logFile);
  if (!path.empty()) {
    CharUpperBuffA(&path[0], static_cast<DWORD>(path.size()));  // knows double-byte characters
  }
  // FNV-1a: a name of fixed length whatever the path, without backslashes.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : path) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "QzUninstall-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name.push_back(kHex[(hash >> shift) & 0xF]);
  }
  // One lock for the machine: an uninstaller of a service's or another
  // Remote Desktop session's finds it too.
  return MachineWideObjectName(name, WindowsMajorVersion());
}

int RunUninstaller(const std::string& commandTail, TUninstallUi& ui) {
  const UninstallCommandLine cmd = ParseUninstallCommandLine(commandTail);
  TUnattendedUninstallUi unattended(ui);
  TUninstallUi& active = cmd.silent ? unattended : static_cast<TUninstallUi&>(ui);
  if (!cmd.runLogFile.empty()) {
    try {
      RunLog().Open(cmd.runLogFile);
    } catch (const std::exception& e) {
      active.Box(FormatText(kRunLogFailedFmt, {cmd.runLogFile, e.what()}), kUninstCaption,
                 MB_OK | MB_ICONHAND);
      return ueCommandLine;
    }
    RunLog().WriteHeader("Uninstaller");
  }
  int code = ueNotAllRemoved;
  try {
    code = Uninstall(cmd, active);
  } catch (const SilentAbort&) {
    // Already reported, or the user's own choice.
  } catch (const std::exception& e) {
    // Whatever the run did not expect: logged, and boxed only where a user
    // is there to read it.
    RunLog().Write(std::string("Error: ") + e.what());
    active.Box(ExceptionBoxText(e.what()), kUninstCaption, MB_OK | MB_ICONSTOP);
  }
  RunLog().Write("Uninstaller ends with exit code " + std::to_string(code));
  RunLog().Close();
  return code;
}

namespace {

int Uninstall(const UninstallCommandLine& cmd, TUninstallUi& ui) {
  const bool unattended = cmd.silent;
  // Every box and its answer go to the run log.
  const auto logged = [&ui, unattended](bool playback) -> TMessageBoxFn {
    return [&ui, unattended, playback](const std::string& text, const std::string& caption,
                                       UINT flags) {
      RunLog().Write("Box \"" + caption + "\": " + text);
      const int answer =
          playback ? ui.PlaybackBox(text, caption, flags) : ui.Box(text, caption, flags);
      RunLog().Write("Answer: " + AnswerName(answer) + (unattended ? " (unattended)" : ""));
      return answer;
    };
  };
  const TMessageBoxFn box = logged(false);
  if (!cmd.valid) {
    box(kUsageText, kUninstCaption, MB_OK | MB_ICONHAND);
    return ueCommandLine;
  }
  const std::string& dataFile = cmd.dataFile;
  const std::string& logFile = cmd.logFile;

  TUninstallLock lock(logFile);
  if (!lock.Acquired()) {
    box(FormatText(kBusyFmt, {logFile}), kUninstCaption, MB_OK | MB_ICONHAND);
    return ueBusy;
  }
  TLoadedLog loaded = LoadLog(logFile);
  if (!loaded.errorText.empty()) {
    box(loaded.errorText, kUninstCaption, MB_OK | MB_ICONHAND);
    return ueLogUnusable;
  }
  const TUndoLogFile& log = loaded.file;
  const std::string product = log.AppTitle.empty() ? logFile : log.AppTitle;
  ui.SetTitle(FormatText(kUninstTitleFmt, {product}));

  // An administrator's installation changed what only administrators may
  // change: a user who is not one would get half of it removed.
  if (log.AdminInstall && RunningOnNT() && !HasAdminRights()) {
    box(FormatText(kNotAdminFmt, {product}), kUninstCaption, MB_OK | MB_ICONHAND);
    return ueNotAdmin;
  }
  if (RefusesUnprotectedLog(loaded, logFile, box)) {
    return ueLogUnprotected;
  }
  if (box(FormatText(kConfirmFmt, {product}), kUninstCaption, MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    return ueDeclined;
  }

  // The ways back to the uninstaller (its entry in the list of installed
  // programs, its icon) go last, and only when everything else went: a
  // removal that cannot finish keeps them, so that the user can start it
  // again from where he started it.  The played count of the header counts
  // every record from the newest on, ways back included; they are played
  // after all others, and again after a stop (that is harmless).
  const std::vector<TUndoRecord>& records = log.Records;
  const std::vector<bool> wayBack = FindWaysBack(records, logFile);
  const std::size_t toPlay = records.size() - log.Progress.PlayedRecords;
  std::vector<std::size_t> others, waysBack;  // indices into records, oldest first
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (wayBack[i]) {
      waysBack.push_back(i);
    } else if (i < toPlay) {
      others.push_back(i);
    }
  }

  std::vector<std::string> notRemoved;
  std::vector<bool> failed(records.size(), false);
  bool anyFailed = false;
  bool restart = false;
  bool waysBackPlayed = false;
  ui.ShowProgress(FormatText(kProgressFmt, {product}), others.size() + waysBack.size());
  try {
    TProgressRecorder recorder(logFile, log.Progress);
    std::size_t done = 0;
    // Plays the records `indices` names; `counted`: the header's count
    // follows them.
    const auto play = [&](const std::vector<std::size_t>& indices, bool counted) {
      TUndoChanges changes(log.AppTitle, log.AdminInstall);
      for (const std::size_t i : indices) {
        const TUndoRecord& r = records[i];
        changes.AddRawRecord(static_cast<TUndoKind>(r.Kind), r.Data.data(), r.Data.size(), r.Param);
      }
      TUndoPlaybackHooks hooks;
      hooks.NewestCountLowered =
          counted && (log.Progress.ResumeFlags & kResumeSharedCountLowered) != 0;
      hooks.RecordDone = [&](std::size_t remaining, bool recordFailed) {
        const std::size_t i = indices[remaining];
        RunLog().Write(std::string(recordFailed ? "Not removed: " : "Removed: ") +
                       UndoRecordLogText(records[i]));
        failed[i] = recordFailed;
        anyFailed = anyFailed || recordFailed;
        if (counted) {
          recorder.Passed(records.size() - i);
        }
        ui.SetProgress(++done);
      };
      hooks.SharedCountLowered = [&recorder] { recorder.SharedCountLowered(); };
      hooks.DeleteAtRestart = [&restart](const std::string& fileName) {
        DeleteAtRestart(fileName);  // a file that cannot be queued is not removed
        restart = true;
      };
      hooks.NotRemoved = [&notRemoved](const std::string& item) { notRemoved.push_back(item); };
      PerformUndo(changes, true, logged(true), hooks);
    };
    play(others, true);
    if (!anyFailed) {
      waysBackPlayed = true;
      play(waysBack, false);
    }
    recorder.Close();
  } catch (const SilentAbort&) {
    ui.HideProgress();
    return ueNotAllRemoved;
  } catch (const std::exception& e) {
    // The log keeps what was not played back; another run goes on there.
    ui.HideProgress();
    box(std::string(e.what()) + ".", kUninstCaption, MB_OK | MB_ICONHAND);
    return ueNotAllRemoved;
  }
  ui.HideProgress();

  if (anyFailed) {
    // What failed stays in the log for another run, with the directories
    // that are still there and, played last, the ways back.
    const std::vector<bool> keptWaysBack =
        waysBackPlayed ? std::vector<bool>(records.size(), false) : wayBack;
    TUndoChanges rest(log.AppTitle, log.AdminInstall);
    for (const TUndoRecord& r : RecordsForNextRun(
             records, keptWaysBack, failed,
             [](const std::string& dir) { return !dir.empty() && DirectoryPresent(dir); })) {
      rest.AddRawRecord(static_cast<TUndoKind>(r.Kind), r.Data.data(), r.Data.size(), r.Param);
    }
    try {
      WinFile file(logFile, WinFile::Mode::kCreate);
      rest.SaveToFile(file);
      file.Close();
    } catch (const std::exception&) {
      // The log then holds every record as played: nothing to retry.
    }
    std::string waysBackText;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!keptWaysBack[i]) {
        continue;
      }
      RunLog().Write("Kept for the next run: " + UndoRecordLogText(records[i]));
      waysBackText += WayBackText(records[i], product);
    }
    box(FormatText(kNotRemovedFmt, {product}) + ListItems(notRemoved) + kNotRemovedHint +
            waysBackText + (restart ? kRestartText : ""),
        kUninstCaption, MB_OK | MB_ICONEXCLAMATION);
    return ueNotAllRemoved;
  }

  if (!DeleteFileA(logFile.c_str()) && FilePresent(logFile)) {
    notRemoved.push_back(logFile);
  }
  if (IsDataFileOf(dataFile, logFile) && FilePresent(dataFile) && !DeleteFileA(dataFile.c_str())) {
    notRemoved.push_back(dataFile);
  }
  std::vector<std::string> kept = RemoveCreatedDirs(log.Records);
  if (restart) {
    // The files waiting for the restart keep their directories.  On NT the
    // directories follow them at the restart (unless files of the user's
    // keep them); the Windows 95 family can only delete files then.
    for (const std::string& dir : kept) {
      try {
        if (RunningOnNT()) {
          QueueRestartMove(dir, "", WindowsDirPath(), [] { return std::string(); });
        }
      } catch (const std::exception&) {
      }
    }
    kept.clear();
  }
  if (!notRemoved.empty()) {
    box(FormatText(kNotRemovedFmt, {product}) + ListItems(notRemoved) + kNotRemovedHint,
        kUninstCaption, MB_OK | MB_ICONEXCLAMATION);
    return ueNotAllRemoved;
  }
  std::string text = FormatText(kRemovedFmt, {product});
  if (restart) {
    text += kRestartText;
  }
  const std::vector<std::string> userDirs = InnermostDirs(kept);
  if (!userDirs.empty()) {
    text += kDirsKeptText + ListItems(userDirs).substr(2);
  }
  box(text, kUninstCaption, MB_OK | MB_ICONINFORMATION);
  return restart ? ueRestartNeeded : ueRemoved;
}

}  // namespace

}  // namespace qz
