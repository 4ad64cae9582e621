// Playing the undo log back: a log written by the installing steps is taken
// back completely, and every record kind behaves in both modes.
#include "engine/undo_playback.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/silent_abort.h"
#include "engine/ini_reg_steps.h"
#include "engine/inst_func.h"
#include "engine/setup_state.h"
#include "engine/uninstall_reg.h"
#include "install_test_support.h"
#include "setup/install_services.h"
#include "win/registry.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::Describe;
using test::Dword;
using test::FileThere;
using test::Ini;
using test::IniValue;
using test::kHKCU;
using test::QueryValue;
using test::Reg;
using test::RegString;
using test::RegValue;
using test::ScratchDir;
using test::SetValue;
using test::Sz;
using test::WriteFileText;

using test::DumpKey;
using test::DumpTree;
using test::Hex;

using test::BesideMe;

// The key lies below Software\QzTest, so the tree deletion in TearDown takes it away together with
// the ComTrace values that the test libraries leave.
constexpr char kBaseKey[] = "Software\\QzTest\\Base";

// This section goes into the WIN.INI of the account that runs the tests, not into the scratch
// folder, so it needs a name of its own and its own cleanup in TearDown.
constexpr char kWinIniSection[] = "QzTestPlayback";

// A test fills log_ either directly with AddRecord or through the installing steps, which write to
// the same log by way of context_, and then plays it back with Rollback or Uninstall. Playback is
// expected to leave the log empty, which is why several tests can loop over cases with one
// fixture.
class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Items written with {app} thus land in the scratch folder: "{app}\settings.ini" is the same
    // file as base_ / "settings.ini".
    qz::Setup().AppDir = base_.Path();
    SetValue(HKEY_CURRENT_USER, kBaseKey, "Keep", REG_SZ, Sz("keep"));
  }
  void TearDown() override {
    DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest");
    // A null key name deletes the whole section, not one entry.
    WriteProfileStringA(kWinIniSection, nullptr, nullptr);
  }

  // What the tests compare before and after: the scratch tree, the test's
  // registry keys, the shared counts, the list of uninstallable programs
  // and the test's WIN.INI section.
  std::string Snapshot() const {
    std::string out;
    DumpTree(base_.Path(), out);
    DumpKey(HKEY_CURRENT_USER, kBaseKey, out);
    DumpKey(HKEY_LOCAL_MACHINE, kSharedDllsKey, out);
    DumpKey(HKEY_LOCAL_MACHINE, kUninstallKey, out);
    char section[1024] = {};
    // With a null key name the call returns the names of the section's keys instead of a value.
    GetProfileStringA(kWinIniSection, nullptr, "", section, sizeof section);
    out += std::string("WIN.INI [") + kWinIniSection + "] " + Hex(section) + "\n";
    return out;
  }

  // Makes the directory for real and then logs its removal, as an installation would. When
  // creation fails, the assertion leaves this helper before the record is added.
  void MakeDir(const std::string& dir, std::uint32_t param) {
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    log_.AddRecord(ukRemoveDirectory, {dir}, param);
  }
  // The file's text contains its path, so a mix-up of two files would show in a snapshot. The
  // second string of the record names a copy that waits for a restart; it is empty when there is
  // none.
  void InstallFile(const std::string& path, std::uint32_t param,
                   const std::string& second = std::string()) {
    WriteFileText(path, "installed " + path);
    log_.AddRecord(ukRemoveFile, {path, second}, param);
  }
  // The second argument of PerformUndo picks the mode: false takes back an installation, true
  // uninstalls.
  bool Rollback() { return PerformUndo(log_, false); }
  bool Uninstall() { return PerformUndo(log_, true); }

  ScratchDir base_{"playback"};
  test::TestContext context_;
  // A reference, not a copy: records added by the helpers and by the steps that get context_ stand
  // in one log, in the order in which they were made. It has to be declared after context_, to
  // which it refers.
  TUndoChanges& log_ = context_.log;
  BoxRecorder boxes_;
};

// Installs something of nearly each sort between two snapshots and expects the rollback to make
// them equal, apart from two parent keys that are taken out of the comparison by hand.
TEST_F(PlaybackTest, RollbackOfAWholeInstallationRestoresThePrefix) {
  // Shell links are made through COM, so COM must stay initialized on this thread while the link
  // is written and played back.
  TComInitialization com;
  const std::string ini = base_ / "settings.ini";
  // The file exists beforehand with a section of its own, so the rollback must remove the added
  // sections but keep the file and [Keep].
  WriteFileText(ini, "[Keep]\r\nk=v\r\n");
  const std::string userData = base_ / "user.dat";
  WriteFileText(userData, "the user's");
  // This comes before the snapshot, so that a key made here belongs to the old state and does not
  // show up as a difference at the end.
  RegKey(OpenSharedDllsKey()).Close();  // there on every real system
  const std::string before = Snapshot();

  const std::string app = base_ / "App";
  // Parents are logged before their children. Playback runs newest first, so Links and Sub are
  // gone by the time App is tried, and a directory can be removed only when it is empty.
  MakeDir(app, 0);
  MakeDir(app + "\\Sub", 0);
  MakeDir(app + "\\Links", udShellNotify);
  const TUninstallFiles files = ReserveUninstallFiles(app, log_);
  RegisterUninstaller("QzPlayback 1.0", false, "C:\\windows", files, log_);
  InstallFile(app + "\\readme.txt", 0);
  InstallFile(app + "\\HELP.HLP", 0);
  // The two index files get no records. They must go along with HELP.HLP, or App would not be
  // empty and would stay behind.
  WriteFileText(app + "\\HELP.GID", "index made by WinHelp");
  WriteFileText(app + "\\HELP.FTS", "index made by WinHelp");
  const std::string shared = app + "\\Sub\\shared.dll";
  WriteFileText(shared, "shared");
  // The count is raised by the real step, and the record with ufSharedCount has to lower it again.
  // The snapshot covers the key with the counts, so a leftover would show.
  RaiseSharedCount(shared, false);
  log_.AddRecord(ukRemoveFile, {shared, ""}, ufSharedCount);
  const std::string server = app + "\\Sub\\server.dll";
  ASSERT_TRUE(CopyFileA(BesideMe("qztestcom_ok.dll").c_str(), server.c_str(), FALSE));
  // Registering runs the library's export, which writes "registered" under ComTrace in a value
  // named by the path of this copy.
  RegisterComServer(server);
  log_.AddRecord(ukRemoveFile, {server, ""}, ufComServer);
  const std::string link = app + "\\Links\\App.lnk";
  MakeShellLink(link, "App", app + "\\readme.txt", "", "", "", 0);
  log_.AddRecord(ukRemoveFile, {link, ""}, ufShellNotify);
  // The item with the empty file name is the one for WIN.INI, the reason why Snapshot looks there
  // as well.
  WriteIniItems({Ini("{app}\\settings.ini", "New", "a", "1", ifRemoveKey),
                 Ini("{app}\\settings.ini", "New", "b", "2", ifRemoveKey),
                 Ini("{app}\\settings.ini", "Whole", "c", "3", ifRemoveSection),
                 Ini("", kWinIniSection, "d", "4", ifRemoveKey)},
                context_);
  const std::string base = kBaseKey;
  // Reg takes no data, so the number is set on the item afterwards.
  TRegItem number = Reg(kHKCU, base + "\\Values", "N", vkNumber, rgRemoveValue);
  number.SetValueNumber(5);
  // V and N share the key Values, which was not there before, so the key itself has to go once
  // both values are removed.
  WriteRegistryItems({RegString(base + "\\Tree\\Deep", "S", "s", rgRemoveKeyTree),
                      Reg(kHKCU, base + "\\Empty\\Key", "", vkNone, rgRemoveValue),
                      RegString(base + "\\Values", "V", "v", rgRemoveValue), number,
                      RegString(base, "Added", "{app}", rgRemoveValue)},
                     context_);
  // The user's file is marked for deletion at uninstall. A rollback must pass over that record,
  // since user.dat is part of the first snapshot.
  TUninstallDeleteItem userFile{};
  userFile.DeletePath.Assign("{app}\\user.dat");
  RecordUninstallDeletes({userFile}, context_);
  // Without this check the test would also pass if the installing steps had done nothing.
  ASSERT_NE(Snapshot(), before);

  EXPECT_TRUE(Rollback());
  EXPECT_TRUE(log_.Records().empty());
  // Playback empties the records but keeps the log's title.
  EXPECT_EQ(log_.AppTitle(), "QzTest");
  EXPECT_TRUE(boxes_.boxes.empty());
  // "Empty" and "Tree" were made as parents of the items' keys and have no
  // records of their own: the installation does not take parent keys back.
  std::string after = Snapshot();
  // The searched line is a key's heading as the dump prints it. Cutting out just these two
  // headings keeps the rest of the comparison exact.
  for (const char* parent : {"Empty", "Tree"}) {
    const std::string line = "[" + base + "\\" + parent + "]\n";
    const std::size_t at = after.find(line);
    EXPECT_NE(at, std::string::npos) << parent;
    if (at != std::string::npos) {
      after.erase(at, line.size());
    }
  }
  EXPECT_EQ(after, before);
  // ComTrace lies outside kBaseKey and so outside the snapshots. The value held "registered"
  // before, so this shows that the library was called before its file was deleted.
  const RegValue trace = QueryValue(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", server);
  EXPECT_EQ(trace.data, Sz("unregistered"));
}

// A directory that is not empty is left alone, and that does not count as a failure: Inner goes,
// Dir stays, and the rollback still reports success.
TEST_F(PlaybackTest, DirectoryWithAUsersFileStays) {
  const std::string dir = base_ / "Dir";
  MakeDir(dir, 0);
  MakeDir(dir + "\\Inner", udShellNotify);
  InstallFile(dir + "\\Inner\\a.txt", 0);
  WriteFileText(dir + "\\user.txt", "mine");
  EXPECT_TRUE(Rollback());
  EXPECT_FALSE(test::DirThere(dir + "\\Inner"));
  EXPECT_TRUE(FileThere(dir + "\\user.txt"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PlaybackTest, HelpFileTakesItsIndexFilesAlong) {
  // The second pass deletes the help file by hand before the rollback: its index files must go
  // even when the file in the record is already missing.
  for (bool helpStillThere : {true, false}) {
    InstallFile(base_ / "HELP.HLP", 0);
    WriteFileText(base_ / "HELP.GID", "");
    WriteFileText(base_ / "HELP.FTS", "");
    // Same base name but another extension, so it must stay.
    WriteFileText(base_ / "HELP.TXT", "");
    if (!helpStillThere) {
      DeleteFileA((base_ / "HELP.HLP").c_str());
    }
    EXPECT_TRUE(Rollback());
    EXPECT_FALSE(FileThere(base_ / "HELP.HLP"));
    EXPECT_FALSE(FileThere(base_ / "HELP.GID"));
    EXPECT_FALSE(FileThere(base_ / "HELP.FTS"));
    EXPECT_TRUE(FileThere(base_ / "HELP.TXT"));
  }
}

TEST_F(PlaybackTest, FilesByModeAndFlags) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool withTemp;  // a copy waited for the restart
    bool uninstalling;
    bool fileStays;
  };
  // A file that was there before stays on rollback but goes at uninstall. In the last row the
  // flags are 0 and the file still stays: with a restart copy in the record, the new version is
  // the copy, and the file in place was not yet replaced.
  const Case cases[] = {
      {"installed, rollback", 0, false, false, false},
      {"uninstall only, rollback", ufUninstallOnly, false, false, true},
      {"uninstall only, uninstall", ufUninstallOnly, false, true, false},
      {"preexisting, rollback", ufPreexisting, false, false, true},
      {"preexisting with restart copy, rollback", ufPreexisting, true, false, true},
      {"preexisting, uninstall", ufPreexisting, false, true, false},
      {"installed with restart copy, rollback", 0, true, false, true},
  };
  for (const Case& c : cases) {
    const std::string file = base_ / "file.dat";
    const std::string temp = base_ / "qz-wait1.tmp";
    // The copy is written in each case but recorded only when withTemp is set. An unrecorded one
    // must therefore survive, which the check on temp below relies on.
    WriteFileText(temp, "new version");
    InstallFile(file, c.flags, c.withTemp ? temp : "");
    EXPECT_TRUE(c.uninstalling ? Uninstall() : Rollback()) << c.name;
    EXPECT_EQ(FileThere(file), c.fileStays) << c.name;
    // The restart copy goes in rollback mode; uninstall looks only at the file.
    EXPECT_EQ(FileThere(temp), !c.withTemp) << c.name;
    // Files left by this case would otherwise distort the next one.
    DeleteFileA(file.c_str());
    DeleteFileA(temp.c_str());
  }
}

TEST_F(PlaybackTest, SharedFilesAskBeforeGoingAtUninstall) {
  // Builds the full expected text with the file's path in the middle, so that the wording and line
  // breaks are compared exactly.
  auto question = [](const std::string& file) {
    return "系统显示以下的共享文件不在被其他任何程序所使用. "
           "你愿意反安装程序清除这个文件吗?\r\n\r\n" +
           file +
           "\r\n\r\n如果任何程序仍然使用这个文件而它被清除了, "
           "那些程序或许不能完全地运行.如果你不肯定, "
           "选择\"否\". 把文件留下在你的系统不会造成任何伤害.";
  };
  // Here count is the shared count before playback and after is the one expected afterwards, type
  // included.
  struct Case {
    const char* name;
    RegValue count;
    bool uninstalling;
    int answer;  // 0: no question expected
    bool fileStays;
    RegValue after;
  };
  // Stands for a value that is gone, as QueryValue reports it.
  const RegValue none;
  // Playback lowers the count by one: "3" becomes "2" and keeps its string type, while "abc" is
  // taken as 2 and comes back as the number 1. A count of 1 drops to 0, so the value is removed,
  // and at uninstall the question is asked; answering No keeps the file but not the count. From -1
  // it goes to -2 without a question.
  const Case cases[] = {
      {"last user, answer No", {REG_DWORD, Dword(1)}, true, IDNO, true, none},
      {"last user, answer Yes", {REG_BINARY, "\x01"}, true, IDYES, false, none},
      {"last user, rollback", {REG_DWORD, Dword(1)}, false, 0, false, none},
      {"three users", {REG_SZ, Sz("3")}, true, 0, true, {REG_SZ, Sz("2")}},
      {"unreadable counts as two", {REG_SZ, Sz("abc")}, true, 0, true, {REG_DWORD, Dword(1)}},
      {"negative count, file kept", {REG_SZ, Sz("-1")}, true, 0, true, {REG_SZ, Sz("-2")}},
      {"preexisting, rollback", {REG_DWORD, Dword(1)}, false, 0, true, none},
  };
  for (const Case& c : cases) {
    const std::string file = base_ / "shared.dll";
    WriteFileText(file, "x");
    SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, file, c.count.type, c.count.data);
    // The flag is taken from the row's name, so a row about a preexisting file must keep that word
    // in its name.
    const bool preexisting = std::string(c.name).find("preexisting") != std::string::npos;
    log_.AddRecord(ukRemoveFile, {file, ""},
                   ufSharedCount | (preexisting ? std::uint32_t{ufPreexisting} : 0u));
    boxes_.boxes.clear();
    if (c.answer != 0) {
      boxes_.answers = {c.answer};
    }
    EXPECT_TRUE(c.uninstalling ? Uninstall() : Rollback()) << c.name;
    EXPECT_EQ(FileThere(file), c.fileStays) << c.name;
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, file), c.after) << c.name;
    if (c.answer != 0) {
      // An assertion rather than an expectation, because the lines below index the first box.
      ASSERT_EQ(boxes_.boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes_.boxes[0].text, question(file));
      EXPECT_EQ(boxes_.boxes[0].caption, "清除共享的文件吗?");
      EXPECT_EQ(boxes_.boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
      EXPECT_EQ(boxes_.boxes[0].owner, nullptr) << "a box of its own";
    } else {
      EXPECT_TRUE(boxes_.boxes.empty()) << c.name;
    }
    DeleteFileA(file.c_str());
  }
}

TEST_F(PlaybackTest, AFailingRecordShowsOneBoxAndTheRestPlaysBack) {
  const std::string first = base_ / "first.txt";
  const std::string locked = base_ / "locked.txt";
  const std::string shared = base_ / "shared.dll";
  const std::string last = base_ / "last.txt";
  InstallFile(first, 0);
  InstallFile(locked, 0);
  WriteFileText(shared, "shared");
  // With a count of 1 this is the last user, so uninstalling is bound to ask.
  SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, shared, REG_DWORD, Dword(1));
  log_.AddRecord(ukRemoveFile, {shared, ""}, ufSharedCount);
  InstallFile(last, 0);
  // Share mode 0 lets nobody else open or delete the file while this handle is open, so its
  // deletion fails.
  FileHandle hold(CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold.Valid());
  // The shared-file question fails the way any platform call may.
  Application::Get().SetMessageBoxService(
      [this](HWND, const std::string& text, const std::string& caption, UINT flags) -> int {
        // The caption tells the shared-file question from other boxes. Only the question throws;
        // the rest are recorded, among them the one that reports the error.
        if (caption == kSharedFileCaption) {
          throw Exception("测试中的错误");
        }
        boxes_.boxes.push_back({text, caption, flags});
        return IDOK;
      });
  EXPECT_FALSE(Uninstall());
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  // The box shows the exception's text with a full stop added.
  EXPECT_EQ(boxes_.boxes[0].text, "测试中的错误.");
  EXPECT_EQ(boxes_.boxes[0].caption, "反安装");
  EXPECT_EQ(boxes_.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONHAND));
  // A file that cannot be deleted counts, without a box of its own.
  EXPECT_TRUE(FileThere(locked));
  EXPECT_FALSE(FileThere(first));
  EXPECT_FALSE(FileThere(last));
  // Records that failed are dropped too, so they are not tried again.
  EXPECT_TRUE(log_.Records().empty());
}

TEST_F(PlaybackTest, AServerThatFaultsWhenUnregisteringIsStillDeleted) {
  const std::string older = base_ / "older.txt";
  const std::string olderKey = kBaseKey + std::string("\\Older");
  const std::string server = base_ / "faulting.dll";
  for (bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "rollback");
    // Played back newest first: the faulting server, then what is older.
    InstallFile(older, 0);
    // An older record of another kind, to show that playback goes on past the fault to files and
    // registry keys alike.
    SetValue(HKEY_CURRENT_USER, olderKey, "v", REG_SZ, Sz("1"));
    log_.AddRecord(ukRemoveRegKeyTree, {olderKey}, kHKCU);
    ASSERT_TRUE(CopyFileA(BesideMe("qztestcom_fault.dll").c_str(), server.c_str(), FALSE));
    log_.AddRecord(ukRemoveFile, {server, ""}, ufComServer);

    EXPECT_FALSE(uninstalling ? Uninstall() : Rollback());
    // The library writes its trace before it faults, so this proves that the export was really
    // entered and not merely failed to load.
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", server).data,
              Sz("unregistered"));
    // Windows does not delete a library that is still loaded, so the faulting call must not leave
    // it in memory.
    EXPECT_FALSE(FileThere(server));
    EXPECT_FALSE(FileThere(older));
    EXPECT_FALSE(test::KeyThere(HKEY_CURRENT_USER, olderKey));
    EXPECT_TRUE(boxes_.boxes.empty()) << "a failed unregistration shows no box";
    EXPECT_TRUE(log_.Records().empty());
  }
}

TEST_F(PlaybackTest, SilentAbortInARecordCountsWithoutABox) {
  const std::string shared = base_ / "shared.dll";
  const std::string older = base_ / "older.txt";
  InstallFile(older, 0);
  WriteFileText(shared, "x");
  SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, shared, REG_DWORD, Dword(1));
  log_.AddRecord(ukRemoveFile, {shared, ""}, ufSharedCount);
  int questions = 0;
  // The third argument answers the questions instead of the message box service. The abort thrown
  // from it makes the result false, keeps shared.dll because no answer came, and lets the older
  // record play back.
  EXPECT_FALSE(
      PerformUndo(log_, true, [&questions](const std::string&, const std::string&, UINT) -> int {
        ++questions;
        throw SilentAbort();
      }));
  EXPECT_EQ(questions, 1) << "only the question; the abort itself shows nothing";
  EXPECT_TRUE(FileThere(shared));
  EXPECT_FALSE(FileThere(older));
}

TEST_F(PlaybackTest, IniRecords) {
  const std::string ini = base_ / "p.ini";
  WriteFileText(ini, "[One]\r\na=1\r\nb=2\r\n[Two]\r\nc=3\r\n[Three]\r\nd=4\r\n");
  log_.AddRecord(ukRemoveIniValue, {ini, "One", "a"}, 0);  // b stays: so does One
  log_.AddRecord(ukRemoveIniValue, {ini, "Two", "c"}, 0);  // the last key: Two goes
  log_.AddRecord(ukRemoveIniSection, {ini, "Three"}, 0);
  // A section that still has keys is not empty, while one that does not exist counts as empty.
  EXPECT_FALSE(IniSectionEmpty("One", ini));
  EXPECT_TRUE(IniSectionEmpty("Missing", ini));
  EXPECT_TRUE(Rollback());
  char sections[256] = {};
  GetPrivateProfileSectionNamesA(sections, sizeof sections, ini.c_str());
  EXPECT_STREQ(sections, "One");
  char value[16] = {};
  GetPrivateProfileStringA("One", "b", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "2");
}

TEST_F(PlaybackTest, RegistryRecords) {
  const std::string base = kBaseKey;
  // The empty name is the key's default value. Its record sets it to an empty string and does not
  // delete it, as the check below shows.
  SetValue(HKEY_CURRENT_USER, base + "\\Blank", "", REG_SZ, Sz("default"));
  SetValue(HKEY_CURRENT_USER, base + "\\Shared", "Ours", REG_SZ, Sz("1"));
  SetValue(HKEY_CURRENT_USER, base + "\\Shared", "Theirs", REG_SZ, Sz("2"));
  // WithSub has no values but does have a subkey, so the record for removing an empty key must
  // leave it.
  SetValue(HKEY_CURRENT_USER, base + "\\WithSub\\Sub", "x", REG_SZ, Sz("1"));
  // Registry records carry their root key in the parameter that file records use for flags.
  const std::uint32_t hkcu = kHKCU;
  log_.AddRecord(ukBlankRegDefault, {base + "\\Blank"}, hkcu);
  log_.AddRecord(ukRemoveRegValue, {base + "\\Shared", "Ours"}, hkcu);
  log_.AddRecord(ukRemoveEmptyRegKey, {base + "\\WithSub"}, hkcu);
  log_.AddRecord(ukRemoveRegKeyTree, {base + "\\Gone"}, hkcu);  // no such key
  log_.AddRecord(ukRemoveRegValue, {base + "\\Gone", "v"}, hkcu);
  log_.AddRecord(ukRemoveRegKeyTree, {""}, hkcu);    // never the whole root
  log_.AddRecord(ukRemoveRegKeyTree, {"\\"}, hkcu);  // nor through a backslash
  log_.AddRecord(ukRemoveEmptyRegKey, {""}, hkcu);
  // Keys that are already gone and paths that are refused do not count as failures.
  EXPECT_TRUE(Rollback());
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, base + "\\Blank", ""), (RegValue{REG_SZ, Sz("")}));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, base + "\\Shared", "Ours").data, "<missing>");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, base + "\\Shared", "Theirs").data, Sz("2"));
  EXPECT_TRUE(test::KeyThere(HKEY_CURRENT_USER, base + "\\WithSub\\Sub"));
  EXPECT_TRUE(test::KeyThere(HKEY_CURRENT_USER, "Software"));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, base, "Keep").data, Sz("keep"));

  // A root the log cannot name fails the record without touching anything.
  log_.AddRecord(ukRemoveRegKeyTree, {"Software"}, 0x12345678);
  EXPECT_FALSE(Rollback());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(test::KeyThere(HKEY_CURRENT_USER, "Software"));
}

// Unlike the faulting library, this one returns normally with E_FAIL after leaving its trace. The
// result turns false, but the file is deleted all the same.
TEST_F(PlaybackTest, FailedUnregistrationCountsButTheFileGoes) {
  const std::string server = base_ / "server.dll";
  ASSERT_TRUE(CopyFileA(BesideMe("qztestcom_fail.dll").c_str(), server.c_str(), FALSE));
  log_.AddRecord(ukRemoveFile, {server, ""}, ufComServer);
  EXPECT_FALSE(Rollback());
  EXPECT_FALSE(FileThere(server));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", server).data,
            Sz("unregistered"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Values and INI entries that were there before the installation, in a key
// and a section that were there, met by items that ask to remove what they
// write: a rollback gives every one back as it was, an uninstall leaves them
// (with what the installation wrote over them); what the installation added
// goes in both.
TEST_F(PlaybackTest, WhatWasThereBeforeSurvivesRollbackAndUninstall) {
  const std::string users = std::string(kBaseKey) + "\\Users";
  const std::string ini = base_ / "users.ini";
  for (const bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "rollback");
    // Starts each pass from the same state, whatever the one before left in the key.
    DeleteRegKeyTree(HKEY_CURRENT_USER, users);
    for (const char* name : {"Kept", "Over", "Other"}) {
      // The old values are numbers and the items write strings, so a restore has to bring back the
      // type as well as the data.
      SetValue(HKEY_CURRENT_USER, users, name, REG_DWORD, Dword(7));
    }
    WriteFileText(ini, "[Users]\r\nK=user's\r\nOther=1\r\n");
    const std::string before = Snapshot();
    // Kept is not written at all because of rgKeepExisting, so its removal flag must not touch the
    // old value. Over asks to remove the whole key, which must not happen to a key that was there
    // before, or Other would be lost too.
    WriteRegistryItems({RegString(users, "Kept", "new", rgKeepExisting | rgRemoveValue),
                        RegString(users, "Over", "new", rgRemoveKeyTree),
                        RegString(users, "", "new", rgClearDefault),
                        RegString(users, "Fresh", "new", rgRemoveValue)},
                       context_);
    WriteIniItems({Ini(ini, "Users", "K", "new", ifRemoveKey),
                   Ini(ini, "Users", "Fresh", "new", ifRemoveSection)},
                  context_);
    // Makes sure that the old data were really overwritten; otherwise finding them after a
    // rollback would prove nothing.
    ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, users, "Over").data, Sz("new"));
    ASSERT_EQ(IniValue(ini, "Users", "K"), "new");
    EXPECT_TRUE(PerformUndo(log_, uninstalling));
    EXPECT_TRUE(boxes_.boxes.empty());
    // After a rollback the full snapshot says it all; the single checks below are for the
    // uninstall.
    if (!uninstalling) {
      EXPECT_EQ(Snapshot(), before);
      continue;
    }
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, users, "Kept"), (RegValue{REG_DWORD, Dword(7)}));
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, users, "Over").data, Sz("new"));
    // There was no default value before, so it is removed entirely and not just blanked.
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, users, "").data, "<missing>");
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, users, "Other"), (RegValue{REG_DWORD, Dword(7)}));
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, users, "Fresh").data, "<missing>");
    EXPECT_EQ(IniValue(ini, "Users", "K"), "new");
    EXPECT_EQ(IniValue(ini, "Users", "Other"), "1");
    EXPECT_EQ(IniValue(ini, "Users", "Fresh"), "<missing>");
  }
}

// The restore records hold the old state as text: a damaged one fails
// without writing anything.
TEST_F(PlaybackTest, DamagedRestoreRecordsFail) {
  const std::string file = base_ / "kept.lnk";
  WriteFileText(file, "ours");
  // Neither damaged text may reach its target: the file keeps its content, and the value V, which
  // was not there before, is not created.
  log_.AddRecord(ukRestoreLink, {file, "4G"}, 0);
  log_.AddRecord(ukRestoreRegValue, {std::string(kBaseKey), "V", "1", "ABC"}, kHKCU);
  EXPECT_FALSE(Rollback());
  EXPECT_EQ(test::ReadFileText(file), "ours");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kBaseKey, "V").data, "<missing>");
}

TEST_F(PlaybackTest, UnknownKindIsDropped) {
  const char data[] = "C:\\x";
  // One past the last known kind. The record is discarded and the rollback still succeeds. The
  // size includes the closing NUL, 5 bytes for C:\x.
  log_.AddRawRecord(static_cast<TUndoKind>(kLastUndoKind + 1), data, sizeof data, 0);
  EXPECT_TRUE(Rollback());
  EXPECT_TRUE(log_.Records().empty());
}

}  // namespace
}  // namespace qz
