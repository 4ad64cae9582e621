// The file step: files installed with their times and undo records, the
// version and time rules against existing files, the questions, files in
// use replaced at restart, the per-file error box, and MakeDirPath.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/undo_log.h"
#include "core/silent_abort.h"
#include "engine/inst_func.h"
#include "engine/install_files.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "file_data_fixture.h"
#include "forms/display_message.h"
#include "install_test_support.h"
#include "win/fault_seam.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/system_calls.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

using test::BesideMe;
using test::BoxRecorder;
using test::Contents;
using test::Describe;
using test::FilesMatching;
using test::FileThere;
using test::Layout;
using test::LocalToUtc;
using test::ReadFileText;
using test::ScratchDir;
using test::SetupData;
using test::TestFile;
using test::WriteFileText;
using test::WriteTimeOf;

constexpr char kRetryHint[] =
    "单击\"重试\"再尝试, \"忽略\"放弃这个文件(不推荐), 或\"中止\"取消安装.";
constexpr char kKeepNewer[] =
    "已存在的文件比安装程序尝试安装的文件新. 推荐你保持已存在的文件.\r\n\r\n"
    "你想保持已存在的文件吗?";
constexpr char kReadOnly[] =
    "已存在的文件被标记为只读.\r\n\r\n单击\"重试\"尝试清除只读设置然后再尝试, "
    "\"忽略\"放弃这个文件, 或\"中止\"取消安装.";
constexpr std::uint64_t kV1234 = (std::uint64_t{0x00010002} << 32) | 0x00030004;

class FileStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSetupState& s = qz::Setup();
    s.AppDir = app_.Path();
    s.WinDir = win_.Path();
    s.RestartNeeded = false;
    s.DeleteFilesAtExit.clear();
    s.RemoveDirsAtExit.clear();
    s.UninstallDataFile.clear();
  }
  // Builds the setup's data on one disk in the source directory.
  void Build(const std::vector<TestFile>& files) {
    SetupData::OnDisks(src_.Path(), Layout::kFlat, 0, files);
  }
  // Flips a byte in the middle of the first file's stream on the disk.
  void DamageFirstStream() {
    const std::string disk = src_ / "SETUP.1";
    std::string bytes = ReadFileText(disk);
    const std::size_t middle = qz::Setup().Info.FileDataItems[0].DataOffset + 4 +
                               qz::Setup().Info.FileItems[0].StoredSize / 2;
    bytes[middle] = static_cast<char>(bytes[middle] ^ 0x55);
    WriteFileText(disk, bytes);
  }
  std::string ErrorBox(const std::string& context, const std::string& error) {
    return (context.empty() ? "" : context + "\r\n\r\n") + error + "\r\n\n\n" + kRetryHint;
  }

  ScratchDir app_{"app"};
  ScratchDir src_{"src"};
  ScratchDir win_{"win"};
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(FileStepTest, InstallsEveryFileByteForByteWithItsTimeAndRecord) {
  const std::string big = Contents(300000, 1);
  const std::string small = Contents(700, 2);
  Build({{"{app}\\a.txt", big, 0, rpDefault, 0, 0, 0x01D4000012345670},
         {"{app}\\sub\\deeper\\b.txt", small},
         {"{app}\\empty.txt", ""}});
  InstallFiles(context_);
  EXPECT_EQ(ReadFileText(app_ / "a.txt"), big);
  EXPECT_EQ(ReadFileText(app_ / "sub\\deeper\\b.txt"), small);
  EXPECT_EQ(ReadFileText(app_ / "empty.txt"), "");
  EXPECT_EQ(WriteTimeOf(app_ / "a.txt"), LocalToUtc(0x01D4000012345670));
  EXPECT_EQ(WriteTimeOf(app_ / "empty.txt"), LocalToUtc(TestFile().sourceTime));
  // The missing directories are made without records of their own.
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "1 0 " + app_ / "a.txt" + "|",
                                        "1 0 " + app_ / "sub\\deeper\\b.txt" + "|",
                                        "1 0 " + app_ / "empty.txt" + "|",
                                    }));
  EXPECT_EQ(context_.progress, test::StoredTotal());
  EXPECT_EQ(
      context_.filenames,
      (std::vector<std::string>{app_ / "a.txt", app_ / "sub\\deeper\\b.txt", app_ / "empty.txt"}));
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// An existing file against the item: the version resource of the test
// library (1.2.3.4) or a plain file, times, replace modes and answers.
struct ReplaceCase {
  const char* what;
  bool existingHasVersion;
  std::uint8_t mode;
  std::uint8_t versionFlags;
  std::uint64_t itemVersion;
  std::int64_t existingLaterBy;  // existing time minus the item's time
  std::vector<int> answers;
  bool replaced;
  int boxes;
};

TEST_F(FileStepTest, VersionAndTimeRulesDecideAboutAnExistingFile) {
  const std::uint8_t v = vfHasVersion;
  const std::uint8_t vt = vfHasVersion | vfTimeOnTie;
  const ReplaceCase cases[] = {
      {"item newer", true, rpDefault, v, kV1234 + 1, 0, {}, true, 0},
      {"item older, keep it", true, rpDefault, v, kV1234 - 1, 0, {IDYES}, false, 1},
      {"item older, replace anyway", true, rpDefault, v, kV1234 - 1, 0, {IDNO}, true, 1},
      {"item older, quietly kept", true, rpKeepNewerQuietly, v, kV1234 - 1, 0, {}, false, 0},
      {"equal, no time rule", true, rpDefault, v, kV1234, -100000000, {}, false, 0},
      {"equal, same time", true, rpDefault, vt, kV1234, 0, {}, false, 0},
      {"equal, existing older", true, rpDefault, vt, kV1234, -100000000, {}, true, 0},
      {"equal, existing newer, kept", true, rpDefault, vt, kV1234, 100000000, {IDYES}, false, 1},
      {"equal, existing newer, quietly",
       true,
       rpKeepNewerQuietly,
       vt,
       kV1234,
       100000000,
       {},
       false,
       0},
      {"no version resource", false, rpDefault, vt, 1, 100000000, {}, true, 0},
      {"version ignored", true, rpIgnoreVersion, vt, 1, 0, {}, true, 0},
      {"only when missing", false, rpIfMissing, 0, 0, 0, {}, false, 0},
  };
  const std::string dest = app_ / "lib.dll";
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old =
        c.existingHasVersion ? ReadFileText(BesideMe("qztestcom_ok.dll")) : "plain";
    WriteFileText(dest, old);
    TestFile file{"{app}\\lib.dll", "new contents", 0, c.mode, c.versionFlags, c.itemVersion};
    test::SetWriteTime(dest, LocalToUtc(file.sourceTime + c.existingLaterBy));
    Build({file});
    boxes_.boxes.clear();
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    context_.log.Clear();
    context_.progress = 0;
    InstallFiles(context_);
    EXPECT_EQ(ReadFileText(dest), c.replaced ? "new contents" : old);
    ASSERT_EQ(boxes_.boxes.size(), static_cast<std::size_t>(c.boxes));
    if (c.boxes == 1) {
      EXPECT_EQ(boxes_.boxes[0].text, kKeepNewer);
      EXPECT_EQ(boxes_.boxes[0].caption, dest);
      EXPECT_EQ(boxes_.boxes[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    }
    // A replaced file's earlier contents are kept for the rollback.
    EXPECT_EQ(test::MaskFreshNames(Describe(context_.log)),
              (c.replaced ? std::vector<std::string>{"9 0 " + dest + "|" + app_ / "qz-?????.tmp",
                                                     "1 1 " + dest + "|"}
                          : std::vector<std::string>{}));
    EXPECT_EQ(context_.progress, test::StoredTotal());
  }
}

TEST_F(FileStepTest, AskReplaceAndReadOnlyQuestionsFollowTheAnswers) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    DWORD attributes;
    std::vector<int> answers;
    bool replaced;
    std::vector<std::string> texts;
  };
  const std::string dest = app_ / "f.txt";
  const std::string ask = dest + "\r\n文件已存在.\r\n\r\n你愿意安装程序覆盖它吗?";
  const Case cases[] = {
      {"overwrite: yes", ffAskReplace, 0, {IDYES}, true, {ask}},
      {"overwrite: no", ffAskReplace, 0, {IDNO}, false, {ask}},
      // Retry clears the attribute and makes every decision again.
      {"read-only: retry",
       ffAskReplace,
       FILE_ATTRIBUTE_READONLY,
       {IDYES, IDRETRY, IDYES},
       true,
       {ask, kReadOnly, ask}},
      {"read-only: ignore", 0, FILE_ATTRIBUTE_READONLY, {IDIGNORE}, false, {kReadOnly}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileText(dest, "old");
    SetFileAttributesA(dest.c_str(), c.attributes | FILE_ATTRIBUTE_ARCHIVE);
    Build({{"{app}\\f.txt", "new", c.flags}});
    boxes_.boxes.clear();
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    InstallFiles(context_);
    EXPECT_EQ(ReadFileText(dest), c.replaced ? "new" : "old");
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes) {
      texts.push_back(box.text);
      if (box.text == kReadOnly) {
        EXPECT_EQ(box.caption, dest);
        EXPECT_EQ(box.flags & (MB_TYPEMASK | MB_DEFMASK),
                  static_cast<UINT>(MB_ABORTRETRYIGNORE | MB_DEFBUTTON2));
      } else {
        EXPECT_EQ(box.caption, LoadResourceString(kResConfirm));  // the question's own
      }
    }
    EXPECT_EQ(texts, c.texts);
  }
  SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_READONLY);
  Build({{"{app}\\f.txt", "new"}});
  boxes_.answers = {IDABORT};
  EXPECT_THROW(InstallFiles(context_), SilentAbort);
  SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The restart list as this system keeps it: the pending renames of the
// registry on NT, WININIT.INI in the Windows directory on the 95 family.
std::string RestartList() {
  if (test::Win95Family()) {
    return ReadFileText(qz::Setup().WinDir + "\\WININIT.INI");
  }
  const test::RegValue v =
      test::QueryValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                       "PendingFileRenameOperations");
  return v.data;
}

// Forgets the moves queued for the restart, so each case finds its own.
void ClearRestartList() {
  if (test::Win95Family()) {
    DeleteFileA((qz::Setup().WinDir + "\\WININIT.INI").c_str());
    return;
  }
  RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS) {
    RegDeleteValueA(key.Get(), "PendingFileRenameOperations");
  }
}

// The move of `source` over `dest` (or its deletion, `dest` empty) as the
// restart list holds it.
std::string RestartMove(const std::string& source, const std::string& dest) {
  if (test::Win95Family()) {
    return (dest.empty() ? std::string("NUL") : ShortPathOf(dest)) + "=" + ShortPathOf(source) +
           "\r\n";
  }
  // Pairs of \??\source, \??\dest (an empty text for a deletion), each
  // ending in a zero.
  return "\\??\\" + source + std::string(1, '\0') + (dest.empty() ? "" : "!\\??\\" + dest) +
         std::string(1, '\0');
}

// Plays `log` back (a rollback, or an uninstall) with every box answered OK.
bool PlayBack(TUndoChanges& log, bool uninstalling) {
  return PerformUndo(log, uninstalling,
                     [](const std::string&, const std::string&, UINT) { return IDOK; });
}

// A file in use: held open by another program that lets nobody write it (it
// may let others delete it: the name then stays, "delete pending", until
// that program closes it), or a library loaded from it, which the NT family
// lets rename but not delete.  Without the item's flag the error box names
// the deletion and Ignore keeps the old file; with it the new file waits
// under a .tmp name and the restart replaces the old one.
TEST_F(FileStepTest, FileInUseWaitsForTheRestartWhenAllowed) {
  struct Holder {
    const char* what;
    DWORD share;  // of the other program's handle
    bool library;
  };
  const Holder holders[] = {
      {"open, shared with nobody", 0, false},
      {"open, others may delete it", FILE_SHARE_READ | FILE_SHARE_DELETE, false},
      {"a loaded library", 0, true},
  };
  const std::string dest = app_ / "busy.dll";
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.what);
    ClearRestartList();
    qz::Setup().RestartNeeded = false;
    const std::string old = h.library ? ReadFileText(BesideMe("qztestcom_ok.dll")) : "old";
    WriteFileText(dest, old);
    FileHandle held;
    HMODULE library = nullptr;
    if (h.library) {
      library = LoadLibraryA(dest.c_str());
      ASSERT_NE(library, nullptr);
    } else {
      held = FileHandle(
          CreateFileA(dest.c_str(), GENERIC_READ, h.share, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(held.Valid());
    }
    const auto release = [&] {
      held.Close();
      if (library != nullptr) {
        FreeLibrary(library);
        library = nullptr;
      }
    };

    // Without the flag: the error box names the deletion; Ignore keeps the old file.
    Build({{"{app}\\busy.dll", "new"}});
    boxes_.boxes.clear();
    boxes_.answers = {IDIGNORE};
    context_.log.Clear();
    InstallFiles(context_);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text.rfind("当尝试删除已存在文件时发生错误.\r\n\r\n", 0), 0u)
        << boxes_.boxes[0].text;
    EXPECT_EQ(boxes_.boxes[0].caption, dest);
    EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
    EXPECT_TRUE(context_.log.Records().empty());
    EXPECT_FALSE(qz::Setup().RestartNeeded);

    // With it: the new file stays as a .tmp and is queued to replace the old.
    Build({{"{app}\\busy.dll", "new", ffDeferIfBusy | ffSelfRegister}});
    InstallFiles(context_);
    const std::vector<std::string> temps = FilesMatching(app_.Path(), "*.tmp");
    ASSERT_EQ(temps.size(), 1u);
    const std::string temp = app_ / temps[0];
    EXPECT_EQ(ReadFileText(temp), "new");
    EXPECT_TRUE(qz::Setup().RestartNeeded);
    EXPECT_EQ(Describe(context_.log),
              (std::vector<std::string>{"1 " + std::to_string(ufPreexisting | ufComServer) + " " +
                                        dest + "|" + temp}));
    EXPECT_EQ(boxes_.boxes.size(), 1u) << "no box for the deferred file";
    const std::string list = RestartList();
    EXPECT_NE(list.find(RestartMove(temp, dest)), std::string::npos) << test::Hex(list);
    if (test::Win95Family()) {
      EXPECT_EQ(list, "[rename]\r\n" + RestartMove(temp, dest));
    }
    release();
    EXPECT_EQ(ReadFileText(dest), old);
    DeleteFileA(temp.c_str());
  }
}

// The rename that puts the new file in place fails (another program took
// the name, a full directory): the existing file is still there under its
// name, whatever the user answers, and a rollback leaves it as it was.
// Retry meets it again as an existing file.
TEST_F(FileStepTest, AFailedRenameLeavesTheExistingFileInPlace) {
  const std::string dest = app_ / "f.txt";
  for (const int answer : {IDIGNORE, IDRETRY, IDABORT}) {
    SCOPED_TRACE(answer);
    WriteFileText(dest, "old");
    Build({{"{app}\\f.txt", "new"}});
    context_.log.Clear();
    boxes_.boxes.clear();
    boxes_.answers = {answer};
    fault_seam::Reset();
    fault_seam::ArmFor(TSystemOp::kMove, dest, ERROR_ACCESS_DENIED);
    if (answer == IDABORT) {
      EXPECT_THROW(InstallFiles(context_), SilentAbort);
    } else {
      InstallFiles(context_);
    }
    ASSERT_TRUE(fault_seam::Fired());
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text.rfind("当尝试更改目的目录的一个文件名时发生错误.\r\n\r\n", 0),
              0u)
        << boxes_.boxes[0].text;
    if (answer == IDRETRY) {
      EXPECT_EQ(ReadFileText(dest), "new");
      const std::vector<std::string> records = Describe(context_.log);
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].rfind("9 0 " + dest + "|" + app_.Path() + "\\qz-", 0), 0u) << records[0];
      EXPECT_EQ(records[1], "1 " + std::to_string(ufPreexisting) + " " + dest + "|");
    } else {
      EXPECT_EQ(ReadFileText(dest), "old");
      EXPECT_TRUE(context_.log.Records().empty());
      EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
    }
    EXPECT_TRUE(PlayBack(context_.log, false));
    EXPECT_EQ(ReadFileText(dest), "old");
    EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  }
}

// A replaced file's earlier contents wait under another name until the
// installation completes: a rollback puts them back, the uninstaller
// deletes them with the file, and a completed installation deletes them,
// at the restart when they are in use.
TEST_F(FileStepTest, AReplacedFileIsKeptUntilTheInstallationCompletes) {
  const std::string dest = app_ / "f.txt";
  enum class End { kRollback, kUninstall, kCompleted, kCompletedCopyInUse };
  for (const End end :
       {End::kRollback, End::kUninstall, End::kCompleted, End::kCompletedCopyInUse}) {
    SCOPED_TRACE(static_cast<int>(end));
    ClearRestartList();
    qz::Setup().RestartNeeded = false;
    WriteFileText(dest, "old");
    test::SetWriteTime(dest, LocalToUtc(0x01D4000012345670));
    Build({{"{app}\\f.txt", "new", ffPermanent}, {"{app}\\g.txt", "g"}});
    context_.log.Clear();
    InstallFiles(context_);
    EXPECT_EQ(ReadFileText(dest), "new");
    const std::vector<std::string> copies = FilesMatching(app_.Path(), "*.tmp");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = app_ / copies[0];
    EXPECT_EQ(ReadFileText(copy), "old");
    EXPECT_EQ(Describe(context_.log)[0], "9 0 " + dest + "|" + copy);
    switch (end) {
      case End::kRollback:
        EXPECT_TRUE(PlayBack(context_.log, false));
        EXPECT_EQ(ReadFileText(dest), "old");
        EXPECT_EQ(WriteTimeOf(dest), LocalToUtc(0x01D4000012345670));
        EXPECT_FALSE(FileThere(app_ / "g.txt"));
        break;
      case End::kUninstall:
        EXPECT_TRUE(PlayBack(context_.log, true));
        EXPECT_EQ(ReadFileText(dest), "new") << "a permanent file stays";
        break;
      case End::kCompleted:
        DeleteSavedCopies(context_);
        EXPECT_EQ(ReadFileText(dest), "new");
        EXPECT_FALSE(qz::Setup().RestartNeeded);
        break;
      case End::kCompletedCopyInUse: {
        FileHandle held(
            CreateFileA(copy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DeleteSavedCopies(context_);
        held.Close();
        EXPECT_TRUE(qz::Setup().RestartNeeded);
        const std::string list = RestartList();
        EXPECT_NE(list.find(RestartMove(copy, "")), std::string::npos) << test::Hex(list);
        DeleteFileA(copy.c_str());
        break;
      }
    }
    EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
    DeleteFileA((app_ / "g.txt").c_str());
  }
}

// A shared file in use waits for the restart; the rollback takes this
// installation off its count and deletes the waiting copy, so the restart
// leaves the file as it was.
TEST_F(FileStepTest, TheRollbackOfADeferredSharedFileDeletesItsWaitingCopy) {
  if (!HasWin4Shell()) {
    GTEST_SKIP() << "shared files are counted from Windows 4 on";
  }
  const std::string dest = app_ / "shared.dll";
  WriteFileText(dest, "old");
  test::SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, dest, REG_DWORD, test::Dword(2));
  FileHandle held(CreateFileA(dest.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  Build({{"{app}\\shared.dll", "new", ffDeferIfBusy | ffRefCounted}});
  InstallFiles(context_);
  ASSERT_EQ(FilesMatching(app_.Path(), "*.tmp").size(), 1u);
  EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, dest).data, test::Dword(3));
  EXPECT_TRUE(PlayBack(context_.log, false));
  held.Close();
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty()) << "the restart would move it";
  EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, dest).data, test::Dword(2));
  EXPECT_EQ(ReadFileText(dest), "old");
  RegKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, key.Receive()),
            ERROR_SUCCESS);
  RegDeleteValueA(key.Get(), dest.c_str());
}

// A cancelled run leaves nothing for the next start to do: the rollback of
// a file that waits for the restart deletes its copy and, on the 95 family,
// takes its line out of WININIT.INI (the other programs' lines stay); NT's
// session manager passes over a move whose source is gone.
TEST_F(FileStepTest, TheRollbackOfADeferredFileTakesItsRestartMoveBack) {
  const std::string dest = app_ / "busy.dll";
  const std::string others = "[rename]\r\nNUL=C:\\OTHER.TMP\r\n[other]\r\nk=v\r\n";
  ClearRestartList();
  if (test::Win95Family()) {
    WriteFileText(qz::Setup().WinDir + "\\WININIT.INI", others);
  }
  WriteFileText(dest, "old");
  FileHandle held(CreateFileA(dest.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  Build({{"{app}\\busy.dll", "new", ffDeferIfBusy}});
  InstallFiles(context_);
  const std::vector<std::string> temps = FilesMatching(app_.Path(), "*.tmp");
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_NE(RestartList().find(RestartMove(app_ / temps[0], dest)), std::string::npos);
  EXPECT_TRUE(PlayBack(context_.log, false));
  held.Close();
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  EXPECT_EQ(ReadFileText(dest), "old");
  if (test::Win95Family()) {
    EXPECT_EQ(RestartList(), others);
  }
}

// Abort when a self-registering library does not register: the file the
// attempt put in place has its record, shared or not, so the rollback takes
// it away (or puts back the file it replaced).  Below Windows 4 a shared
// file is not counted and has no record at all.
TEST_F(FileStepTest, AbortWhenALibraryDoesNotRegisterLeavesItsRecord) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    bool existing;
  };
  const Case cases[] = {
      {"new, shared", ffSelfRegister | ffRefCounted, false},
      {"new", ffSelfRegister, false},
      {"replacing, shared", ffSelfRegister | ffRefCounted, true},
  };
  const std::string dest = app_ / "lib.dll";
  const std::string lib = ReadFileText(BesideMe("qztestcom_fail.dll"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(dest.c_str());
    if (c.existing) {
      WriteFileText(dest, "old");
    }
    Build({{"{app}\\lib.dll", lib, c.flags, rpIgnoreVersion}});
    context_.log.Clear();
    boxes_.boxes.clear();
    boxes_.answers = {IDABORT};
    EXPECT_THROW(InstallFiles(context_), SilentAbort);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_NE(boxes_.boxes[0].text.find("不能注册 DLL/OCX."), std::string::npos);
    EXPECT_EQ(ReadFileText(dest), lib);
    PlayBack(context_.log, false);
    const bool uncounted = (c.flags & ffRefCounted) && !HasWin4Shell() && !c.existing;
    EXPECT_EQ(ReadFileText(dest), c.existing ? "old" : uncounted ? lib : "<missing>");
    EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, dest).data, "<missing>");
    EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  }
  DeleteFileA(dest.c_str());
}

// Queueing the replacement at the restart fails (MoveFileEx on NT, writing
// WININIT.INI on the 95 family): the box names it, the new file waits for
// nothing (its temporary file is deleted), the restart is still asked for,
// and the moves other programs queued stay queued.
TEST_F(FileStepTest, AFailedRestartReplacementShowsItsBox) {
  const std::string dest = app_ / "busy.dll";
  const std::string wininit = qz::Setup().WinDir + "\\WININIT.INI";
  const std::string others = "[rename]\r\nNUL=C:\\OTHER.TMP\r\n";
  ClearRestartList();
  if (test::Win95Family()) {
    WriteFileText(wininit, others);
  }
  WriteFileText(dest, "old");
  FileHandle held(CreateFileA(dest.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  Build({{"{app}\\busy.dll", "new", ffDeferIfBusy}});
  fault_seam::Reset();
  if (test::Win95Family()) {
    fault_seam::ArmFor(TSystemOp::kFileCreate, wininit, ERROR_ACCESS_DENIED);
  } else {
    fault_seam::ArmFor(TSystemOp::kMove, dest, ERROR_ACCESS_DENIED);
  }
  boxes_.answers = {IDIGNORE};
  InstallFiles(context_);
  held.Close();
  ASSERT_TRUE(fault_seam::Fired());
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            ErrorBox("重启替换失败.", test::Win95Family() ? InOutErrorText(ERROR_ACCESS_DENIED)
                                                          : "MoveFileEx 失败; 代码 5."));
  EXPECT_EQ(boxes_.boxes[0].caption, dest);
  EXPECT_TRUE(qz::Setup().RestartNeeded);
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  EXPECT_TRUE(context_.log.Records().empty());
  EXPECT_EQ(ReadFileText(dest), "old");
  if (test::Win95Family()) {
    EXPECT_EQ(ReadFileText(wininit), others);
    EXPECT_TRUE(FilesMatching(qz::Setup().WinDir, "*.tmp").empty());
  } else {
    EXPECT_EQ(RestartList(), "<missing>");
  }
}

TEST_F(FileStepTest, FlagsDecideRecordsAndAfterCopySteps) {
  qz::Setup().UninstallDataFile = app_ / "UNINST0.000";
  WriteFileText(qz::Setup().UninstallDataFile, "");
  const std::string lib = ReadFileText(BesideMe("qztestcom_ok.dll"));
  Build({{"{app}\\perm.txt", "p", ffPermanent},
         {"{app}\\gone.txt", "g", ffRemoveAtExit},
         {"ignored", "uninstall data", ffUninstallData},
         {"{app}\\com.dll", lib, ffSelfRegister},
         {"{app}\\shared.txt", "s", ffRefCounted},
         {"{app}\\readme.txt", "r", ffReadme}});
  InstallFiles(context_);
  EXPECT_EQ(ReadFileText(app_ / "UNINST0.000"), "uninstall data");
  EXPECT_EQ(qz::Setup().DeleteFilesAtExit, (std::vector<std::string>{app_ / "gone.txt"}));
  std::vector<std::string> expected = {
      "1 0 " + app_ / "gone.txt" + "|",
      // The placeholder made for the uninstall data is replaced like any file.
      "9 0 " + app_ / "UNINST0.000" + "|" + app_ / "qz-?????.tmp",
      "1 " + std::to_string(ufComServer) + " " + app_ / "com.dll" + "|",
  };
  if (HasWin4Shell()) {
    expected.push_back("1 " + std::to_string(ufSharedCount) + " " + app_ / "shared.txt" + "|");
    RegKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_ALL_ACCESS, key.Receive()),
              ERROR_SUCCESS);
    EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, app_ / "shared.txt").data,
              test::Dword(1));
    RegDeleteValueA(key.Get(), (app_ / "shared.txt").c_str());
  }
  expected.push_back("1 0 " + app_ / "readme.txt" + "|");
  EXPECT_EQ(test::MaskFreshNames(Describe(context_.log)), expected);
  EXPECT_EQ(
      test::QueryValue(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", app_ / "com.dll").data,
      test::Sz("registered"));
}

TEST_F(FileStepTest, KeptFileStillRegistersAndCounts) {
  const std::string dest = app_ / "kept.dll";
  WriteFileText(dest, ReadFileText(BesideMe("qztestcom_ok.dll")));
  Build({{"{app}\\kept.dll", "x", ffSelfRegister | ffRefCounted, rpIfMissing}});
  InstallFiles(context_);
  EXPECT_EQ(test::QueryValue(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", dest).data,
            test::Sz("registered"));
  if (HasWin4Shell()) {
    // Already there before, uncounted: it counts once, and this installation once more.
    EXPECT_EQ(test::QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, dest).data, test::Dword(2));
    EXPECT_EQ(Describe(context_.log),
              (std::vector<std::string>{"1 " + std::to_string(ufSharedCount | ufComServer) + " " +
                                        dest + "|"}));
  } else {
    EXPECT_TRUE(context_.log.Records().empty());
  }
}

TEST_F(FileStepTest, TheRunLogSaysWhatBecameOfEachFile) {
  struct Case {
    const char* what;
    bool existing;
    DWORD attributes;
    std::uint8_t flags;
    std::uint8_t mode;
    std::vector<int> answers;
    const char* entry;  // followed by the destination
  };
  const Case cases[] = {
      {"new", false, 0, 0, rpDefault, {}, "File installed: "},
      {"replaced", true, 0, 0, rpDefault, {}, "File replaced: "},
      {"only when missing",
       true,
       0,
       0,
       rpIfMissing,
       {},
       "File kept, it exists and is only installed when missing: "},
      {"not to be overwritten",
       true,
       0,
       ffAskReplace,
       rpDefault,
       {IDNO},
       "File kept, it was not to be overwritten: "},
      {"read-only",
       true,
       FILE_ATTRIBUTE_READONLY,
       0,
       rpDefault,
       {IDIGNORE},
       "File kept, it is read-only: "},
  };
  const std::string dest = app_ / "f.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(dest.c_str());
    if (c.existing) {
      WriteFileText(dest, "old");
      SetFileAttributesA(dest.c_str(), c.attributes | FILE_ATTRIBUTE_ARCHIVE);
    }
    Build({{"{app}\\f.txt", "new", c.flags, c.mode}});
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    context_.logged.clear();
    InstallFiles(context_);
    EXPECT_EQ(context_.logged, std::vector<std::string>{c.entry + dest});
  }
  SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);

  // A file that fails says why, and that it was given up.
  Build({{"{app}\\a.txt", Contents(100000, 3)}});
  DamageFirstStream();
  boxes_.answers = {IDIGNORE};
  context_.logged.clear();
  InstallFiles(context_);
  EXPECT_EQ(context_.logged,
            (std::vector<std::string>{
                "File failed: " + app_ / "a.txt" + ": 当尝试拷贝文件时发生错误. 源文件已破损",
                "File skipped after the error: " + app_ / "a.txt"}));
}

TEST_F(FileStepTest, DamagedDataOfferRetryIgnoreAndAbort) {
  Build({{"{app}\\a.txt", Contents(100000, 3)}, {"{app}\\b.txt", "b"}});
  DamageFirstStream();
  const std::string box = ErrorBox("当尝试拷贝文件时发生错误.", "源文件已破损");

  boxes_.answers = {IDIGNORE};
  InstallFiles(context_);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, box);
  EXPECT_EQ(boxes_.boxes[0].caption, app_ / "a.txt");
  EXPECT_FALSE(FileThere(app_ / "a.txt"));
  EXPECT_EQ(ReadFileText(app_ / "b.txt"), "b");
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  // The gauge moves by each file's weight once, however far the reading got.
  EXPECT_EQ(context_.progress, test::StoredTotal());

  context_.progress = 0;
  boxes_.boxes.clear();
  boxes_.answers = {IDRETRY, IDABORT};
  EXPECT_THROW(InstallFiles(context_), SilentAbort);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(context_.progress, 0u);
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
}

TEST_F(FileStepTest, CancelDuringTheDataLeavesNothingBehind) {
  Build({{"{app}\\a.txt", Contents(200000, 4)}});
  context_.cancelled = true;
  EXPECT_THROW(InstallFiles(context_), SilentAbort);
  EXPECT_FALSE(FileThere(app_ / "a.txt"));
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  EXPECT_TRUE(context_.log.Records().empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(FileStepTest, AFullUndoLogFailsAFileBeforeItIsInstalled) {
  test::FillUndoLog(context_.log);
  Build({{"{app}\\a.txt", "a"}, {"{app}\\perm.txt", "p", ffPermanent}});
  boxes_.answers = {IDIGNORE};
  InstallFiles(context_);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, ErrorBox("", "反安装记录太多"));
  EXPECT_EQ(boxes_.boxes[0].caption, app_ / "a.txt");
  EXPECT_FALSE(FileThere(app_ / "a.txt"));
  EXPECT_EQ(ReadFileText(app_ / "perm.txt"), "p");  // needs no record
  EXPECT_TRUE(FilesMatching(app_.Path(), "*.tmp").empty());
  EXPECT_EQ(context_.log.Records().size(), kMaxUndoRecords);

  // A directory with a record is not made either.
  EXPECT_THROW(MakeDirPath(context_, app_ / "dir", 0), Exception);
  EXPECT_FALSE(test::DirThere(app_ / "dir"));
  MakeDirPath(context_, app_ / "quiet", dcNoUndo);
  EXPECT_TRUE(test::DirThere(app_ / "quiet"));
}

// Names in a directory the step made itself differ only in case: the second
// file still meets the first as an existing file and follows its rules.
TEST_F(FileStepTest, AFileInANewDirectoryMeetsOneInstalledThereBefore) {
  Build({{"{app}\\New\\Sub\\a.txt", "first"},
         {"{app}\\NEW\\sub\\A.TXT", "second", 0, rpIfMissing},
         {"{app}\\new\\SUB\\b.txt", "third"}});
  InstallFiles(context_);
  EXPECT_EQ(ReadFileText(app_ / "New\\Sub\\a.txt"), "first");
  EXPECT_EQ(ReadFileText(app_ / "New\\Sub\\b.txt"), "third");
  const std::string kept =
      "File kept, it exists and is only installed when missing: " + app_.Path() +
      "\\NEW\\sub\\A.TXT";
  EXPECT_NE(std::find(context_.logged.begin(), context_.logged.end(), kept), context_.logged.end());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A failed attempt forgets what the step knew of the directories it made:
// another program puts a file where the second one goes while the step
// works on it; the rename fails, and the retry meets an existing file.
TEST_F(FileStepTest, ARetryLooksAtTheDestinationAfresh) {
  Build({{"{app}\\fresh\\a.txt", "first"}, {"{app}\\fresh\\b.txt", "new"}});
  const std::string b = app_ / "fresh\\b.txt";
  struct Context : test::TestContext {
    std::string intruder;
    void SetFilenameText(CText path) override {
      TestContext::SetFilenameText(path);
      if (path.view() == intruder) {
        WriteFileText(path.str(), "other");
        intruder.clear();
      }
    }
  } context;
  context.intruder = b;
  boxes_.answers = {IDRETRY};
  InstallFiles(context);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, b);
  EXPECT_EQ(boxes_.boxes[0].text.rfind("当尝试更改目的目录的一个文件名时发生错误.", 0), 0u)
      << boxes_.boxes[0].text;
  EXPECT_EQ(ReadFileText(b), "new");
  EXPECT_EQ(context.logged.back(), "File replaced: " + b);
  // The other program's file is kept for the rollback.
  const std::vector<std::string> copies = test::FilesMatching(app_ / "fresh", "*.tmp");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFileText(app_ / "fresh\\" + copies[0]), "other");
}

// The system's lookup of functions, with SetFileInformationByHandle missing
// as on every Windows before Vista.
TProcLookup systemLookup = nullptr;
FARPROC WithoutRenameByHandle(const char* module, const char* name) {
  return std::string(name) == "SetFileInformationByHandle" ? nullptr : systemLookup(module, name);
}
class NoRenameByHandle {
 public:
  NoRenameByHandle() { systemLookup = SetProcLookup(WithoutRenameByHandle); }
  ~NoRenameByHandle() { SetProcLookup(systemLookup); }
  NoRenameByHandle(const NoRenameByHandle&) = delete;
  NoRenameByHandle& operator=(const NoRenameByHandle&) = delete;
};

// Where an open file cannot be renamed through its handle, the step closes
// the temporary file and renames it by name: the same files, times and
// records, new and replaced.
TEST_F(FileStepTest, InstallsByNameWhereOpenFilesCannotBeRenamed) {
  const NoRenameByHandle missing;
  EXPECT_FALSE(CanRenameOpenFiles());
  WriteFileText(app_ / "old.txt", "old");
  Build({{"{app}\\new\\a.txt", Contents(5000, 3), 0, rpDefault, 0, 0, 0x01D4000012345670},
         {"{app}\\old.txt", "replaced"}});
  InstallFiles(context_);
  EXPECT_EQ(ReadFileText(app_ / "new\\a.txt"), Contents(5000, 3));
  EXPECT_EQ(WriteTimeOf(app_ / "new\\a.txt"), LocalToUtc(0x01D4000012345670));
  EXPECT_EQ(ReadFileText(app_ / "old.txt"), "replaced");
  EXPECT_EQ(test::MaskFreshNames(Describe(context_.log)),
            (std::vector<std::string>{
                "1 0 " + app_ / "new\\a.txt" + "|",
                "9 0 " + app_ / "old.txt" + "|" + app_ / "qz-?????.tmp",
                "1 " + std::to_string(ufPreexisting) + " " + app_ / "old.txt" + "|"}));
  // Only the earlier contents of old.txt, kept for the rollback.
  const std::vector<std::string> copies = FilesMatching(app_.Path(), "*.tmp");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFileText(app_ / copies[0]), "old");
  EXPECT_TRUE(FilesMatching(app_ / "new", "*.tmp").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Renaming a file while it is open: on the NT family with
// SetFileInformationByHandle the file gets its new name and keeps its
// contents; elsewhere, and for names the system cannot be given this way,
// the call says so and changes nothing.
TEST(RenameOpenFileTest, RenamesThroughTheHandleOrSaysItCannot) {
  struct Case {
    const char* what;
    std::string to;  // in the scratch directory unless it starts with "="
    bool hideFunction;
    bool targetExists;
    DWORD error;  // where the system can rename open files
  };
  const Case cases[] = {
      {"plain name", "b.txt", false, false, NO_ERROR},
      {"double-byte name", "新文件.txt", false, false, NO_ERROR},
      {"existing target stays", "b.txt", false, true, ERROR_ALREADY_EXISTS},
      {"relative name", "=b.txt", false, false, ERROR_CALL_NOT_IMPLEMENTED},
      {"function missing", "b.txt", true, false, ERROR_CALL_NOT_IMPLEMENTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir("rename");
    const std::string from = dir / "a.tmp";
    const std::string to = c.to[0] == '=' ? c.to.substr(1) : dir / c.to;
    if (c.targetExists) {
      WriteFileText(to, "there before");
    }
    std::optional<NoRenameByHandle> missing;
    if (c.hideFunction) {
      missing.emplace();
    }
    const bool canRename = !test::Win95Family() && !c.hideFunction;
    EXPECT_EQ(CanRenameOpenFiles(), canRename);
    {
      WinFile file(from, WinFile::Mode::kCreateNew);
      file.Write("contents", 8);
      const BOOL renamed = SysRenameOpenFile(file.Handle(), to);
      const DWORD error = renamed ? NO_ERROR : GetLastError();
      EXPECT_EQ(error, canRename ? c.error : DWORD{ERROR_CALL_NOT_IMPLEMENTED});
      file.Close();
    }
    const bool moved = canRename && c.error == NO_ERROR;
    EXPECT_EQ(FileThere(from), !moved);
    EXPECT_EQ(ReadFileText(moved ? to : from), "contents");
    if (c.targetExists) {
      EXPECT_EQ(ReadFileText(to), "there before");
    }
    if (moved) {
      EXPECT_EQ(FilesMatching(dir.Path(), "*.txt"), std::vector<std::string>{c.to});
    }
  }
}

TEST_F(FileStepTest, MakeDirPathCreatesParentsFirstWithTheirRecords) {
  MakeDirPath(context_, app_ / "one\\two\\", 0);
  MakeDirPath(context_, app_ / "one\\quiet", dcNoUndo);
  MakeDirPath(context_, app_ / "one\\atexit", dcRemoveAtExit | dcNoUndo);
  MakeDirPath(context_, app_ / "one\\two", 0);  // there already: nothing
  EXPECT_TRUE(test::DirThere(app_ / "one\\two"));
  EXPECT_TRUE(test::DirThere(app_ / "one\\quiet"));
  EXPECT_EQ(Describe(context_.log),
            (std::vector<std::string>{"0 0 " + app_ / "one", "0 0 " + app_ / "one\\two"}));
  EXPECT_EQ(qz::Setup().RemoveDirsAtExit, (std::vector<std::string>{app_ / "one\\atexit"}));
  // A file in the way of a directory.
  WriteFileText(app_ / "file", "x");
  try {
    MakeDirPath(context_, app_ / "file\\sub", 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "安装程序不能建立目录\"" + app_ / "file" + "\"");
  }
}

}  // namespace
}  // namespace qz
