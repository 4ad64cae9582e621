#include "engine/install_files.h"

#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/format/errors.h"
#include "core/format/inflate.h"
#include "core/format_text.h"
#include "core/replace_rule.h"
#include "core/silent_abort.h"
#include "core/text.h"
#include "engine/com_server.h"
#include "engine/inst_func.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/source_disks.h"
#include "engine/unique_path.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/shell_change.h"
#include "win/system_calls.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

constexpr char kKeepNewerQuestion[] =
    "已存在的文件比安装程序尝试安装的文件新. 推荐你保持已存在的文件.\r\n\r\n"
    "你想保持已存在的文件吗?";
constexpr char kAskReplaceQuestion[] = "%s\r\n文件已存在.\r\n\r\n你愿意安装程序覆盖它吗?";
constexpr char kReadOnlyQuestion[] =
    "已存在的文件被标记为只读.\r\n\r\n单击\"重试\"尝试清除只读设置然后再尝试, "
    "\"忽略\"放弃这个文件, 或\"中止\"取消安装.";
constexpr char kFileRetryHint[] =
    "单击\"重试\"再尝试, \"忽略\"放弃这个文件(不推荐), 或\"中止\"取消安装.";

constexpr char kReadingExisting[] = "当尝试读取已存在的文件时发生错误.";
constexpr char kCreatingInDest[] = "当尝试在目的目录建立文件时发生错误.";
constexpr char kReadingSource[] = "当尝试读取源文件时发生错.";
constexpr char kCopying[] = "当尝试拷贝文件时发生错误.";
constexpr char kDeletingExisting[] = "当尝试删除已存在文件时发生错误.";
constexpr char kRestartReplaceFailed[] = "重启替换失败.";
constexpr char kRenaming[] = "当尝试更改目的目录的一个文件名时发生错误.";

constexpr UINT kRetryBox = MB_ABORTRETRYIGNORE | MB_DEFBUTTON2;

// What the file step knows of the destination without asking the file
// system again: the directories it found or made, and in the directories it
// made itself, which names it has put there (nothing else has).  Under Wine
// every look-up of a name that is not there reads the whole directory, so
// this spares the step a look-up or two per file.  Only the file step keeps
// it; any failed attempt forgets it all, so a retry looks afresh.
class TDestKnowledge {
 public:
  bool Active() const { return active_; }
  void Begin() {
    Forget();
    active_ = true;
  }
  void End() {
    active_ = false;
    Forget();
  }
  void Forget() {
    found_.clear();
    made_.clear();
    installed_.clear();
  }

  bool DirectoryKnown(const std::string& dir) const {
    return active_ && (found_.count(Key(dir)) != 0 || made_.count(Key(dir)) != 0);
  }
  void DirectoryFound(const std::string& dir) {
    if (active_) {
      found_.insert(Key(dir));
    }
  }
  void DirectoryMade(const std::string& fullDir) {
    if (active_) {
      made_.insert(Key(fullDir));
    }
  }
  // Whether a file `fullPath` exists, when this is known.
  std::optional<bool> FilePresent(const std::string& fullPath) const {
    const std::string key = Key(fullPath);
    if (!active_ || made_.count(Key(DirectoryPartOf(fullPath))) == 0 || made_.count(key) != 0) {
      return std::nullopt;
    }
    return installed_.count(key) != 0;
  }
  void FileInstalled(const std::string& fullPath) {
    if (active_) {
      installed_.insert(Key(fullPath));
    }
  }

 private:
  // Names compare as the file system compares them: without regard to case.
  static std::string Key(const std::string& path) {
    std::string key = StripTrailingBackslash(path);
    if (!key.empty()) {
      CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    }
    return key;
  }

  bool active_ = false;
  std::set<std::string> found_, made_, installed_;
};

TDestKnowledge& DestKnowledge() {
  static TDestKnowledge knowledge;
  return knowledge;
}

// The file step's time with the knowledge and the kept source file.
class TFileStepScope {
 public:
  TFileStepScope() { DestKnowledge().Begin(); }
  ~TFileStepScope() { DestKnowledge().End(); }
  TFileStepScope(const TFileStepScope&) = delete;
  TFileStepScope& operator=(const TFileStepScope&) = delete;

 private:
  TKeptSourceScope keptSource_;
};

// The temporary file of one attempt: deleted unless it became the
// destination or waits for the restart.  Where the system renames files
// through their handles it stays open from its creation to its rename.
struct TTempFile {
  std::string Name;
  bool Created = false;
  std::optional<WinFile> File;

  // Closes it; a failure to close raises.
  void Close() {
    if (File) {
      File->Close();  // the handle is let go of even when this raises
      File.reset();
    }
  }
  void Delete() {
    File.reset();
    if (Created) {
      SysDeleteFile(Name);
    }
    Created = false;
    Name.clear();
  }
  ~TTempFile() { Delete(); }
};

// The state of one file across its attempts.
struct TFileAttempt {
  TFileAttempt(TInstallContext& c, const TFileItem& f, const TFileDataItem& d)
      : context(c), file(f), data(d) {}

  TInstallContext& context;
  const TFileItem& file;
  const TFileDataItem& data;
  std::string dest;
  std::string fullDest;
  bool existed = false;
  TTempFile temp;
  // The earlier file moved aside while the new one takes its name, until
  // a record holds it for the rollback.
  std::string aside;
  // A moved-aside file that a failed rename could not put back: it is
  // recorded, and later attempts still count the destination as existing.
  bool strandedAside = false;
  bool deferred = false;
  bool progressDone = false;
  std::string contextText;
  std::string keptBecause;  // why an existing file stays, for the run log

  bool Has(std::uint8_t flag) const { return (file.FileFlags & flag) != 0; }

  enum class Outcome { kDone, kAgain };

  // The flags of the file's own ukRemoveFile record.
  std::uint32_t PlainRecordParam() const {
    std::uint32_t param = existed ? std::uint32_t{ufPreexisting} : 0u;
    if (Has(ffSelfRegister)) {
      param |= ufComServer;
    }
    return param;
  }

  // Version, time and the questions: true to go on and replace the file.
  bool DecideAboutExisting() {
    if (file.ReplaceMode == rpIfMissing) {
      keptBecause = "it exists and is only installed when missing";
      return false;
    }
    contextText = kReadingExisting;
    TExistingFile existing;
    if (file.ReplaceMode != rpIgnoreVersion && (file.VersionFlags & vfHasVersion)) {
      if (const auto info = QueryFileVersion(dest)) {
        const std::uint64_t version =
            (static_cast<std::uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
        existing.Version = version;
        if (ReplaceNeedsWriteTime(file, version)) {
          FILETIME local;
          if (const auto utc = QueryWriteTime(dest);
              utc && FileTimeToLocalFileTime(&*utc, &local)) {
            existing.LocalWriteTime =
                (static_cast<std::uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
          }
        }
      }
    }
    switch (DecideReplace(file, existing)) {
      case TReplaceDecision::kKeep:
        keptBecause = "it is as new as this one or newer";
        return false;
      case TReplaceDecision::kAskKeep:
        if (context.ShowMessage(kKeepNewerQuestion, dest, mkError, MB_YESNO) == IDYES) {
          keptBecause = "it is newer";
          return false;
        }
        break;
      case TReplaceDecision::kReplace:
        break;
    }
    if (Has(ffAskReplace) && context.ShowMessage(FormatText(kAskReplaceQuestion, {dest}), "",
                                                 mkQuestion, MB_YESNO) != IDYES) {
      keptBecause = "it was not to be overwritten";
      return false;
    }
    return true;
  }

  // The read-only question: kDone to go on (replace, or keep when
  // `keep` is set), kAgain after the attribute was cleared.
  Outcome AskAboutReadOnly(bool& keep) {
    const std::uint32_t attrs = QueryPathAttributes(dest);
    if (attrs == kInvalidAttributes || !(attrs & FILE_ATTRIBUTE_READONLY)) {
      return Outcome::kDone;
    }
    switch (context.ShowMessage(kReadOnlyQuestion, dest, mkError, kRetryBox)) {
      case IDRETRY:
        // A failure shows itself: the next attempt meets the read-only file again.
        SysSetFileAttributes(dest, attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        return Outcome::kAgain;
      case IDIGNORE:
        keep = true;
        keptBecause = "it is read-only";
        return Outcome::kDone;
      default:
        throw SilentAbort();
    }
  }

  // Extracts the data into the temporary file, with its time.
  void Extract() {
    // The piece may start in the file the previous one ended in.
    std::unique_ptr<SeekableSource> source = TakeKeptSource(data);
    std::string sourcePath;
    if (!source) {
      sourcePath = SourcePathFor(context, data);
    }
    contextText = kCreatingInDest;
    const std::string dir = DirectoryPartOf(fullDest);
    MakeDirPath(context, dir, dcNoUndo);
    temp.Name = CreateUniqueFile(dir, ".tmp", temp.File);
    temp.Created = true;

    if (!source) {
      contextText = kReadingSource;
      source = OpenSourceFile(sourcePath);
    }
    contextText = kCopying;
    const std::uint32_t progressBefore = context.Progress();
    progressDone = true;
    try {
      // One buffer for every file: fresh memory for each would cost more
      // than the writes it saves.
      static std::vector<unsigned char> buffer(kDestWriteSize);
      BufferedSink gathered(*temp.File, buffer.data(), buffer.size());
      CopyFileData(context, std::move(source), file, data, gathered);
      gathered.Flush();
    } catch (...) {
      // The reader sets the gauge back when it fails; the last write comes
      // after it has counted the whole piece, so the gauge goes back here.
      context.SetProgress(progressBefore);
      progressDone = false;
      throw;
    }
    FILETIME local{file.SourceTime.LowDateTime, file.SourceTime.HighDateTime};
    FILETIME utc;
    if (!LocalFileTimeToFileTime(&local, &utc) ||
        !SysSetFileTime(temp.File->Handle(), &utc, nullptr, &utc)) {
      ThrowInOutError(GetLastError());
    }
    if (!CanRenameOpenFiles()) {
      temp.Close();
    }
  }

  // Renames the temporary file to the destination: through its handle
  // where possible, else closed and by name.
  void MoveIntoPlace() {
    BOOL moved = FALSE;
    DWORD code = ERROR_CALL_NOT_IMPLEMENTED;
    if (temp.File) {
      moved = SysRenameOpenFile(temp.File->Handle(), fullDest);
      code = moved ? NO_ERROR : GetLastError();
      // Renamed or not, its contents are complete: a failure to close
      // after the rename changes nothing of the file.
      temp.File.reset();
    }
    if (!moved && code == ERROR_CALL_NOT_IMPLEMENTED) {
      moved = SysMoveFile(temp.Name, dest);
      code = moved ? NO_ERROR : GetLastError();
    }
    if (!moved) {
      ThrowInOutError(code);
    }
  }

  // Frees the destination's name for the new file: the existing file is
  // moved aside under a fresh name, kept for the rollback to put back.  A
  // file in use (one that cannot be opened for writing or renamed: on NT a
  // running program's file can be renamed, though not deleted) stays in
  // place, and the new one waits for the restart when the item allows it;
  // true then.  Whatever fails here, the existing file is still in place.
  bool TakeExistingAside() {
    contextText = kDeletingExisting;
    DWORD code = NO_ERROR;
    if (!SysProbeReplaceable(dest)) {
      code = GetLastError();
    } else {
      try {
        aside = MoveToUniqueName(dest, DirectoryPartOf(fullDest), ".tmp");
      } catch (const EInOutError& e) {
        code = static_cast<DWORD>(e.Code());
      }
    }
    if (code == NO_ERROR) {
      return false;
    }
    if (!Has(ffDeferIfBusy) || !IsInUseError(code)) {
      ThrowInOutError(code);
    }
    contextText = kRestartReplaceFailed;
    temp.Close();  // it waits for the restart complete
    QueueRestartMove(temp.Name, dest);
    deferred = true;
    temp.Created = false;  // it waits for the restart under its name
    return true;
  }

  // After the new file failed to take the name: the earlier one goes back,
  // or, when even that fails, stays recorded so the rollback tries again.
  void PutExistingBack() {
    if (aside.empty()) {
      return;
    }
    if (!SysMoveFile(aside, dest)) {
      context.UndoLog().AddRecord(ukRestoreFile, {dest, aside}, 0);
      context.Log("File kept aside, it could not be put back: " + dest + " -> " + aside);
      strandedAside = true;
    }
    aside.clear();
  }

  // One attempt, up to the end of the after-copy steps.
  Outcome Run() {
    TSetupState& s = Setup();
    dest = Has(ffUninstallData) ? s.UninstallDataFile : ExpandConstants(file.DestPath.Str());
    fullDest = FullPathOf(dest);
    const std::optional<bool> known = DestKnowledge().FilePresent(fullDest);
    const bool destThere = known ? *known : FilePresent(dest);
    existed = destThere || strandedAside;
    context.SetFilenameText(dest);
    keptBecause.clear();

    bool install = true;
    if (existed) {
      install = DecideAboutExisting();
      if (install) {
        bool keep = false;
        if (AskAboutReadOnly(keep) == Outcome::kAgain) {
          return Outcome::kAgain;
        }
        install = !keep;
      }
    }

    // The records of this file (the earlier file kept for the rollback, and
    // the file's own) must fit in the undo log before anything of the file
    // changes.
    const bool counted = Has(ffRefCounted) && HasWin4Shell();
    const bool ownRecord =
        counted || (install && !Has(ffUninstallData) && !Has(ffPermanent) && !Has(ffRefCounted));
    const std::size_t records = (ownRecord ? 1 : 0) + (install && destThere ? 1 : 0);
    if (records != 0) {
      contextText.clear();
      context.UndoLog().CheckRoom(records);
    }

    if (install) {
      Extract();
      if (!destThere || !TakeExistingAside()) {
        contextText = kRenaming;
        try {
          MoveIntoPlace();
        } catch (...) {
          PutExistingBack();
          throw;
        }
        temp.Created = false;
        temp.Name.clear();
        if (!aside.empty()) {
          context.UndoLog().AddRecord(ukRestoreFile, {dest, aside}, 0);
          aside.clear();
        }
        DestKnowledge().FileInstalled(fullDest);
        if (Has(ffRemoveAtExit)) {
          s.DeleteFilesAtExit.push_back(dest);
        }
      }
      contextText.clear();
      if (!Has(ffUninstallData) && !Has(ffPermanent) && !Has(ffRefCounted)) {
        context.UndoLog().AddRecord(ukRemoveFile, {dest, temp.Name}, PlainRecordParam());
      }
      if (deferred) {
        context.Log("File deferred to the restart (in use): " + dest + " <- " + temp.Name);
      } else {
        context.Log((existed ? "File replaced: " : "File installed: ") + dest);
      }
    } else {
      context.Log("File kept, " + keptBecause + ": " + dest);
    }

    // A counted file gets its record with its count; until then a failure
    // (the user's Abort when the library does not register, a count that
    // cannot be raised) still leaves a record of what this attempt put in
    // place, so the rollback takes it away.
    try {
      if (Has(ffSelfRegister) && !deferred) {
        contextText.clear();
        RegisterComServer(dest, [this](const std::string& text, UINT buttons) {
          return context.ShowMessage(text, "", mkError, buttons);
        });
        context.Log("Self-registration done: " + dest);
      }
      if (counted) {
        contextText.clear();
        RaiseSharedCount(dest, existed);
      }
    } catch (...) {
      if (counted && install) {
        context.UndoLog().AddRecord(ukRemoveFile, {dest, temp.Name}, PlainRecordParam());
      }
      throw;
    }
    if (counted) {
      context.UndoLog().AddRecord(
          ukRemoveFile, {dest, temp.Name},
          std::uint32_t{ufSharedCount} | (Has(ffSelfRegister) ? std::uint32_t{ufComServer} : 0u));
      context.Log("Shared-use count raised: " + dest);
    }
    return Outcome::kDone;
  }
};

}  // namespace

std::optional<VS_FIXEDFILEINFO> QueryFileVersion(const std::string& fileName) {
  // VERSION.DLL is no KnownDLL: imported statically, it would be looked for
  // beside the program first.  Taken from the system directory instead; a
  // system without it has files without versions.
  using InfoSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryValueFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  const auto infoSize = ProcAddress<InfoSizeFn>("version.dll", "GetFileVersionInfoSizeA");
  const auto versionInfo = ProcAddress<InfoFn>("version.dll", "GetFileVersionInfoA");
  const auto queryValue = ProcAddress<QueryValueFn>("version.dll", "VerQueryValueA");
  if (infoSize == nullptr || versionInfo == nullptr || queryValue == nullptr) {
    return std::nullopt;
  }
  DWORD handle = 0;
  const DWORD size = infoSize(fileName.c_str(), &handle);
  if (size == 0) {
    return std::nullopt;
  }
  std::vector<char> buffer(size);
  void* fixed = nullptr;
  UINT fixedSize = 0;
  if (!versionInfo(fileName.c_str(), 0, size, buffer.data()) ||
      !queryValue(buffer.data(), "\\", &fixed, &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof info);
  return info;
}

std::optional<FILETIME> QueryWriteTime(const std::string& fileName) {
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA(fileName.c_str(), &found));
  if (!find || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return found.ftLastWriteTime;
}

void InstallFile(TInstallContext& context, const TFileItem& file, const TFileDataItem& data) {
  TFileAttempt attempt(context, file, data);
  // Whatever the attempts do, the file moves the gauge by its size once.
  const std::uint32_t progressAtStart = context.Progress();
  for (;;) {
    attempt.progressDone = false;
    attempt.deferred = false;
    attempt.contextText.clear();
    attempt.temp.Delete();
    // A failure counts as such even when its text is empty.
    bool failed = false;
    std::string errorText;
    TFileAttempt::Outcome outcome = TFileAttempt::Outcome::kDone;
    try {
      outcome = attempt.Run();
    } catch (const Exception& e) {
      failed = true;
      DestKnowledge().Forget();
      errorText = e.what();
      context.Log(
          "File failed: " + attempt.dest + ": " +
          (attempt.contextText.empty() ? errorText : attempt.contextText + " " + errorText));
    }
    attempt.temp.Delete();
    if (!failed) {
      if (outcome == TFileAttempt::Outcome::kAgain) {
        continue;
      }
      break;
    }
    std::string text;
    if (!attempt.contextText.empty()) {
      text = attempt.contextText + "\r\n\r\n";
    }
    text += errorText + "\r\n\n\n" + kFileRetryHint;
    const int answer = context.ShowMessage(text, attempt.dest, mkError, kRetryBox);
    if (answer == IDRETRY) {
      // A step after the copy may have failed: the data are read again.
      context.SetProgress(progressAtStart);
      continue;
    }
    if (answer != IDIGNORE) {
      throw SilentAbort();
    }
    context.Log("File skipped after the error: " + attempt.dest);
    break;
  }
  if (!attempt.progressDone) {
    context.AddProgress(file.StoredSize);
  }
  context.CheckForCancel();
}

void InstallFiles(TInstallContext& context) {
  const TSetupState& s = Setup();
  LastDiskDir() = s.SourceDir;
  const TFileStepScope scope;
  const std::vector<TFileItem>& files = s.Info.FileItems;
  const std::vector<TFileDataItem>& data = s.Info.FileDataItems;
  for (std::size_t i = 0; i < files.size() && i < data.size(); ++i) {
    InstallFile(context, files[i], data[i]);
  }
}

void DeleteSavedCopies(TInstallContext& context) {
  for (const TUndoRecord& record : context.UndoLog().Records()) {
    const std::vector<std::string> texts = record.Texts();
    if (record.Kind != ukRestoreFile || texts.size() < 2 || !FilePresent(texts[1])) {
      continue;
    }
    const std::string& saved = texts[1];
    if (SysDeleteFile(saved)) {
      continue;
    }
    // Only a stray file is left when this fails too: not worth failing the
    // completed installation for.
    try {
      QueueRestartMove(saved, "");
      context.Log("Replaced file's earlier copy deleted at the restart: " + saved);
    } catch (const std::exception& e) {
      context.Log("Replaced file's earlier copy not deleted: " + saved + ": " + e.what());
    }
  }
}

void MakeDirPath(TInstallContext& context, const std::string& dir, unsigned flags) {
  std::string d = StripTrailingBackslash(dir);
  if (d.empty() || d.back() == ':' || DestKnowledge().DirectoryKnown(d)) {
    return;
  }
  if (DirectoryPresent(d)) {
    DestKnowledge().DirectoryFound(d);
    return;
  }
  const std::string parent = DirectoryPartOf(d);
  if (parent == d) {
    return;
  }
  MakeDirPath(context, parent, flags);
  d = FullPathOf(d);
  if (!(flags & (dcRemoveAtExit | dcNoUndo))) {
    context.UndoLog().CheckRoom();  // the record must fit before the directory is made
  }
  if (!SysCreateDirectory(d)) {
    throw Exception(FormatText("安装程序不能建立目录\"%s\"", {d}));
  }
  DestKnowledge().DirectoryMade(d);
  if (flags & dcNotifyShell) {
    NotifyShellChange(SHCNE_MKDIR, 0, d.c_str());
    const std::string parentDir = StripTrailingBackslashKeepRoot(DirectoryPartOf(d));
    NotifyShellChange(SHCNE_UPDATEDIR, SHCNF_FLUSH, parentDir.c_str());
  }
  if (flags & dcRemoveAtExit) {
    Setup().RemoveDirsAtExit.push_back(d);
  } else if (!(flags & dcNoUndo)) {
    context.UndoLog().AddRecord(ukRemoveDirectory, {d},
                                (flags & dcNotifyShell) ? udShellNotify : 0);
  }
  context.Log("Directory created: " + d);
}

}  // namespace qz
