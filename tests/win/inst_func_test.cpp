// Restart moves, shell links and shared-use counts against the prefix's
// real files and registry.
#include "engine/inst_func.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/format/errors.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "install_test_support.h"
#include "setup/install_services.h"
#include "win/path_attributes.h"

namespace qz {
namespace {

using test::Dword;
using test::LinkFields;
using test::QueryValue;
using test::ReadFileText;
using test::ReadLink;
using test::RegValue;
using test::ScratchDir;
using test::SetValue;
using test::Sz;
using test::WriteFileText;

// Names of the backups next to WININIT.INI (none may be left behind).
int TmpFilesIn(const std::string& dir) {
  WIN32_FIND_DATAA data;
  // The handle tests false when nothing matches, so a directory without leftovers gives 0. The
  // pattern takes any name from "qz-" to ".tmp", which includes the "qz-backup.tmp" used further
  // down.
  FindHandle search(FindFirstFileA((dir + "\\qz-*.tmp").c_str(), &data));
  int count = 0;
  if (search) {
    // The first match is already in data when the search opens, so it is counted before
    // FindNextFileA is asked for another.
    do {
      ++count;
    } while (FindNextFileA(search.Get(), &data));
  }
  return count;
}

// Points the setup state's Windows directory at a scratch directory, so that QueueRestartMove with
// two arguments edits a WININIT.INI the test owns. Both files exist before each test body.
class WininitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Win95Family()) {
      // A skip in SetUp also keeps the test body from running, so the tests below need no check of
      // their own.
      GTEST_SKIP() << "WININIT.INI is the restart list of the Windows 95 family only";
    }
    WriteFileText(source_, "new");
    WriteFileText(dest_, "old");
    qz::Setup().WinDir = dir_.Path();
    qz::Setup().RestartNeeded = false;
  }
  // Must stay ahead of the three paths: members are initialised in the order of declaration, and
  // each path is built from this directory.
  ScratchDir dir_{"wininit"};
  std::string source_ = dir_ / "new version.new";
  std::string dest_ = dir_ / "A long library name.dll";
  std::string ini_ = dir_ / "WININIT.INI";
};

TEST_F(WininitTest, MoveLineEndsTheRenameSection) {
  // The destination stands left of the equals sign and the source right of it, both as short
  // paths.
  const std::string move = ShortPathOf(dest_) + "=" + ShortPathOf(source_);
  // If the short and long names were equal, the comparisons below would pass even for a line
  // written with long names.
  ASSERT_NE(ShortPathOf(dest_), dest_) << "the prefix should give 8.3 names";
  struct Case {
    const char* name;
    const char* old;  // nullptr: no file
    std::string expected;
  };
  // The move goes after the last line of the rename section, not at the end of the file. With
  // [rename], one NUL line and then [Other], it lands between the NUL line and [Other]. The
  // section name is matched without regard to case, and its spelling in the file is kept.
  const Case cases[] = {
      {"absent", nullptr, "[rename]\r\n" + move + "\r\n"},
      {"rename then another section", "[rename]\r\nNUL=C:\\X.TMP\r\n[Other]\r\na=b\r\n",
       "[rename]\r\nNUL=C:\\X.TMP\r\n" + move + "\r\n[Other]\r\na=b\r\n"},
      {"rename last", "[Other]\r\na=b\r\n[rename]\r\nNUL=C:\\X.TMP\r\n",
       "[Other]\r\na=b\r\n[rename]\r\nNUL=C:\\X.TMP\r\n" + move + "\r\n"},
      {"header in capitals", "[RENAME]\r\n[B]\r\n", "[RENAME]\r\n" + move + "\r\n[B]\r\n"},
  };
  for (const Case& c : cases) {
    DeleteFileA(ini_.c_str());
    // nullptr leaves the file absent, which is a different case from an empty file.
    if (c.old != nullptr) {
      WriteFileText(ini_, c.old);
    }
    // Cleared for each case, or the flag set by the case before would satisfy the check.
    qz::Setup().RestartNeeded = false;
    QueueRestartMove(source_, dest_);
    EXPECT_EQ(ReadFileText(ini_), c.expected) << c.name;
    EXPECT_TRUE(qz::Setup().RestartNeeded) << c.name;
    EXPECT_EQ(TmpFilesIn(dir_.Path()), 0) << c.name;
  }
}

TEST_F(WininitTest, EmptyDestinationDeletesAtRestart) {
  // With no destination, NUL takes its place on the left, which marks the source for deletion.
  QueueRestartMove(source_, "");
  EXPECT_EQ(ReadFileText(ini_), "[rename]\r\nNUL=" + ShortPathOf(source_) + "\r\n");
}

TEST_F(WininitTest, FailedWriteRestoresTheOldFile) {
  const std::string old = "[rename]\r\nNUL=C:\\OTHER.TMP\r\n";
  // Stands in for a disk that fills up: half of the text reaches the file before the exception, so
  // the old contents can only come back from the backup.
  auto failingWriter = [](const std::string& path, const std::string& text) {
    WriteWholeFile(path, text.substr(0, text.size() / 2));
    throw EInOutError("Disk full", 112);
  };
  int backups = 0;
  // Counts how often a backup name is asked for. The fixed name fits the pattern of TmpFilesIn, so
  // a backup left behind would be counted.
  auto backupName = [this, &backups] {
    ++backups;
    return dir_ / "qz-backup.tmp";
  };
  WriteFileText(ini_, old);
  EXPECT_THROW(QueueRestartMove(source_, dest_, dir_.Path(), backupName, failingWriter),
               EInOutError);
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(ReadFileText(ini_), old);
  EXPECT_EQ(TmpFilesIn(dir_.Path()), 0);

  // Without an old file, the half-written one goes.
  DeleteFileA(ini_.c_str());
  EXPECT_THROW(QueueRestartMove(source_, dest_, dir_.Path(), backupName, failingWriter),
               EInOutError);
  EXPECT_EQ(ReadFileText(ini_), "<missing>");
}

TEST_F(WininitTest, RestartFlagIsSetEvenWhenQueueingFails) {
  // WININIT.INI cannot be created in a directory that does not exist, so queueing throws. SetUp
  // cleared the flag, so the call itself must have set it.
  qz::Setup().WinDir = dir_ / "no such directory";
  EXPECT_THROW(QueueRestartMove(source_, dest_), EInOutError);
  EXPECT_TRUE(qz::Setup().RestartNeeded);
}

TEST(MoveFileExTest, QueuesTheMoveOnNT) {
  if (test::Win95Family()) {
    GTEST_SKIP() << "NT only";
  }
  ScratchDir dir("movefileex");
  const std::string source = dir / "qz-abc.tmp";
  const std::string dest = dir / "library.dll";
  WriteFileText(source, "new");
  WriteFileText(dest, "old");
  qz::Setup().RestartNeeded = false;
  QueueRestartMove(source, dest);
  EXPECT_TRUE(qz::Setup().RestartNeeded);
  const RegValue pending =
      QueryValue(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                 "PendingFileRenameOperations");
  EXPECT_EQ(pending.type, static_cast<DWORD>(REG_MULTI_SZ));
  // Stored as NT paths: "\??\source", then "!\??\dest" (replace existing).
  EXPECT_NE(pending.data.find(source), std::string::npos);
  // The value is a list of zero-terminated texts in one string. std::string::find looks past the
  // embedded zeros, so the destination is found although it follows the source.
  EXPECT_NE(pending.data.find("!\\??\\" + dest), std::string::npos);
  // The files stay as they are until the restart.
  EXPECT_EQ(ReadFileText(dest), "old");
}

TEST(MoveFileExTest, FailureNamesTheCode) {
  if (test::Win95Family()) {
    GTEST_SKIP() << "NT only";
  }
  try {
    // The empty source makes the system call fail without touching any file.
    QueueRestartMove("", "C:\\x.dll");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // rfind with position 0 tests for a prefix; the code that follows is left open.
    EXPECT_EQ(std::string(e.what()).rfind("MoveFileEx 失败; 代码 ", 0), 0u) << e.what();
  }
}

TEST(ShellLinkTest, WritesEveryFieldAndLeavesOutEmptyOnesAndReadsItsArgumentsBack) {
  // Has to live as long as the test body, since shell links are written and read through COM
  // objects.
  TComInitialization com;
  ScratchDir dir("links");
  const std::string target = dir / "程序.exe";
  WriteFileText(target, "MZ");
  const std::string full = dir / "完整.lnk";
  MakeShellLink(full, "说明 text", target, "/a \"b c\"", dir.Path(), dir / "icons.dll", 3);
  const LinkFields f = ReadLink(full);
  EXPECT_EQ(f.path, target);
  EXPECT_EQ(f.arguments, "/a \"b c\"");
  EXPECT_EQ(f.workDir, dir.Path());
  EXPECT_EQ(f.iconFile, dir / "icons.dll");
  EXPECT_EQ(f.iconIndex, 3);
  EXPECT_EQ(f.description, "说明 text");

  const std::string bare = dir / "bare.lnk";
  // An icon index is passed without an icon file; the icon file must still read back empty.
  MakeShellLink(bare, "", target, "", "", "", 7);
  const LinkFields b = ReadLink(bare);
  EXPECT_EQ(b.path, target);
  EXPECT_EQ(b.arguments, "");
  EXPECT_EQ(b.workDir, "");
  EXPECT_EQ(b.iconFile, "");

  // The arguments as the uninstaller reads them back; nothing of a file
  // that is no link, or of none.
  EXPECT_EQ(ReadShellLinkArguments(full), "/a \"b c\"");
  // A link without arguments gives an empty text, while nullopt means that no link could be read.
  // Callers have to keep the two apart.
  EXPECT_EQ(ReadShellLinkArguments(bare), "");
  EXPECT_EQ(ReadShellLinkArguments(target), std::nullopt);
  EXPECT_EQ(ReadShellLinkArguments(dir / "没有.lnk"), std::nullopt);

  // A link that cannot be saved is an error, not a missing icon.
  const std::string nowhere = dir / "没有\\link.lnk";
  try {
    MakeShellLink(nowhere, "", target, "", "", "", 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    const std::string text = e.what();
    // The minus sign belongs to the expected prefix: a failed HRESULT has its top bit set and so
    // prints as a negative number.
    EXPECT_EQ(text.rfind("不能保存快捷方式\"" + nowhere + "\" (代码: -", 0), 0u) << text;
  }
  EXPECT_FALSE(test::FileThere(nowhere));
}

// SharedDLLs counts, raised and lowered, in every stored type.
class SharedCountTest : public ::testing::Test {
 protected:
  void Store(const RegValue& value) {
    // REG_NONE stands for "no value", so such a case starts with nothing stored.
    if (value.type != REG_NONE) {
      SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, file_, value.type, value.data);
    }
  }
  RegValue Stored() const { return QueryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, file_); }
  void Clear() {
    RegKey key;
    // If the key cannot be opened, there is nothing to delete, and the failure is passed over.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, key.Receive()) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(key.Get(), file_.c_str());
    }
  }
  // The value lives in the machine's registry and not in a scratch directory, so it is removed
  // even after a failed check.
  void TearDown() override { Clear(); }
  std::string file_ = "C:\\Program Files\\Common Files\\QzTest\\共享.dll";
};

TEST_F(SharedCountTest, RaiseCountsInTheStoredType) {
  const RegValue none;
  struct Case {
    const char* name;
    RegValue before;
    bool existed;
    RegValue after;
  };
  // A file that existed uncounted adds one for its earlier user: 0 + 1 + 1 = 2. A count above zero
  // already includes that user, so 5 becomes 6. Binary data of one to four bytes is read low byte
  // first and written back as four: 01 01 is 0x101 and becomes 0x102. Longer binary data, text
  // that is no number and other types count as 0 and are replaced by a DWORD.
  const Case cases[] = {
      {"no value", none, false, {REG_DWORD, Dword(1)}},
      {"no value, file existed", none, true, {REG_DWORD, Dword(2)}},
      {"dword 0, file existed", {REG_DWORD, Dword(0)}, true, {REG_DWORD, Dword(2)}},
      {"dword 5", {REG_DWORD, Dword(5)}, true, {REG_DWORD, Dword(6)}},
      {"binary 1 byte", {REG_BINARY, "\x03"}, false, {REG_BINARY, Dword(4)}},
      {"binary 2 bytes",
       {REG_BINARY, std::string("\x01\x01", 2)},
       false,
       {REG_BINARY, Dword(0x102)}},
      {"binary 3 bytes",
       {REG_BINARY, std::string("\x00\x00\x01", 3)},
       false,
       {REG_BINARY, Dword(0x10001)}},
      {"binary 4 bytes", {REG_BINARY, Dword(9)}, false, {REG_BINARY, Dword(10)}},
      {"binary 5 bytes", {REG_BINARY, std::string(5, '\x01')}, false, {REG_DWORD, Dword(1)}},
      {"text 7", {REG_SZ, Sz("7")}, false, {REG_SZ, Sz("8")}},
      {"text abc", {REG_SZ, Sz("abc")}, false, {REG_DWORD, Dword(1)}},
      {"text abc, file existed", {REG_SZ, Sz("abc")}, true, {REG_DWORD, Dword(2)}},
      {"other type", {REG_MULTI_SZ, Sz("5") + Sz("")}, false, {REG_DWORD, Dword(1)}},
  };
  for (const Case& c : cases) {
    Clear();
    Store(c.before);
    RaiseSharedCount(file_, c.existed);
    EXPECT_EQ(Stored(), c.after) << c.name;
  }
}

TEST_F(SharedCountTest, LowerKeepsTheTypeAndDeletesAtZero) {
  const RegValue none;
  struct Case {
    const char* name;
    RegValue before;
    bool reachedZero;
    RegValue after;
  };
  // Unreadable text counts as two, so one lowering leaves 1, stored as a DWORD, and does not
  // report the last user. A stored 0 does report it and the value is deleted, but -1 goes to -2
  // and stays. Without a value the result is false and none is created.
  const Case cases[] = {
      {"dword 3", {REG_DWORD, Dword(3)}, false, {REG_DWORD, Dword(2)}},
      {"text 3", {REG_SZ, Sz("3")}, false, {REG_SZ, Sz("2")}},
      {"binary 1 byte 3", {REG_BINARY, "\x03"}, false, {REG_BINARY, Dword(2)}},
      {"dword 1", {REG_DWORD, Dword(1)}, true, none},
      {"text 1", {REG_SZ, Sz("1")}, true, none},
      {"text abc counts as two", {REG_SZ, Sz("abc")}, false, {REG_DWORD, Dword(1)}},
      {"stored 0 is the last user", {REG_DWORD, Dword(0)}, true, none},
      {"text -1 goes down and stays", {REG_SZ, Sz("-1")}, false, {REG_SZ, Sz("-2")}},
      {"no value", none, false, none},
  };
  for (const Case& c : cases) {
    Clear();
    Store(c.before);
    EXPECT_EQ(LowerSharedCount(file_), c.reachedZero) << c.name;
    EXPECT_EQ(Stored(), c.after) << c.name;
  }
}

TEST_F(SharedCountTest, RaiseThenLowerLeavesNoValue) {
  // The count goes 1, 2, then 1 and 0; only the last step returns true and removes the value.
  RaiseSharedCount(file_, false);
  RaiseSharedCount(file_, false);
  EXPECT_FALSE(LowerSharedCount(file_));
  EXPECT_TRUE(LowerSharedCount(file_));
  EXPECT_EQ(Stored(), RegValue());
}

}  // namespace
}  // namespace qz
