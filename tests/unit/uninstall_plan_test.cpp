/*
 * Exercises the sorting of an installation's undo log for an uninstall run: which record is the
 * registry's uninstall entry, which are icons, and which log file an uninstaller command line
 * names. Records are built through TUndoChanges, singly or as two sample logs, one with links and
 * one with Program Manager items. WaysBack turns such a log into one flag per record, and
 * RecordsForNextRun takes those flags, the flags of failed records and a directory check to build
 * the log that remains. Flags and records are matched by position, so all these lists must keep
 * the same length and order.
 */
#include "core/uninstall_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// The numeric values of the predefined handles HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. A
// registry record carries one of them in its numeric parameter.
constexpr std::uint32_t kHKLM = 0x80000002u;
constexpr std::uint32_t kHKCU = 0x80000001u;

// Builds a single record by way of a throwaway log. The result is returned by value because the
// log that holds it ends with this function.
TUndoRecord Record(TUndoKind kind, const std::vector<std::string>& texts, std::uint32_t param) {
  TUndoChanges log("P", false);
  log.AddRecord(kind, texts, param);
  return log.Records()[0];
}

// The key must be the list's path in any letter case, then a backslash, then exactly one non-empty
// name. "...\Uninstall\P\Sub" fails because "P\Sub" still holds a backslash, "...\Uninstall\"
// because nothing follows, and "UninstallX\P" because the path has to end at a whole component.
// Root and record kind must match as well.
TEST(UninstallPlanTest, UninstallEntryIsADirectSubkeyOfTheListUnderHKLM) {
  const struct {
    TUndoKind kind;
    std::uint32_t root;
    const char* key;
    bool entry;
  } cases[] = {
      {ukRemoveRegKeyTree, kHKLM,
       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\示例 1.0_qz1", true},
      {ukRemoveRegKeyTree, kHKLM, "SOFTWARE\\microsoft\\Windows\\CurrentVersion\\UNINSTALL\\P_qz2",
       true},
      {ukRemoveRegKeyTree, kHKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P_qz1",
       false},
      {ukRemoveRegKeyTree, kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false},
      {ukRemoveRegKeyTree, kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
       false},
      {ukRemoveRegKeyTree, kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P\\Sub",
       false},
      {ukRemoveRegKeyTree, kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\UninstallX\\P",
       false},
      {ukRemoveEmptyRegKey, kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(IsUninstallEntryRecord(Record(c.kind, {c.key}, c.root)), c.entry);
  }
}

// A file record counts when its name ends in .lnk in any letter case, a Program Manager record
// when its second text, the item, is not empty.
TEST(UninstallPlanTest, IconRecordsAreLinksAndProgramManagerItems) {
  EXPECT_TRUE(IsIconRecord(Record(ukRemoveFile, {"C:\\Start\\G\\反安装 P.LNK", ""}, 16)));
  EXPECT_TRUE(IsIconRecord(Record(ukRemoveProgramItem, {"Group", "反安装 P"}, 0)));
  EXPECT_FALSE(IsIconRecord(Record(ukRemoveProgramItem, {"Group", ""}, 0)));  // the group
  EXPECT_FALSE(IsIconRecord(Record(ukRemoveFile, {"C:\\App\\PROG.EXE", ""}, 0)));
  // The extension alone, with no name before it, is not a link.
  EXPECT_FALSE(IsIconRecord(Record(ukRemoveFile, {".lnk", ""}, 0)));
  // The record kind counts too: a directory whose name ends in .lnk is no icon.
  EXPECT_FALSE(IsIconRecord(Record(ukRemoveDirectory, {"C:\\Start\\G.lnk"}, 0)));
}

// The log is the second path after /U, which may be in lower case; quotes are stripped and later
// switches such as /S ignored. withProgram tells whether the text starts with the program's own
// path. Without /U or without a second path the result is empty.
TEST(UninstallPlanTest, LogOfTheUninstallerCommandLine) {
  const struct {
    const char* command;
    bool withProgram;
    const char* log;
  } cases[] = {
      {"/U \"C:\\A B\\UNINST0.000\" \"C:\\A B\\UNINST1.000\"", false, "C:\\A B\\UNINST1.000"},
      {"\"C:\\WIN\\DEDARU32.EXE\" /U \"C:\\A\\UNINST0.000\" \"C:\\A\\UNINST1.000\"", true,
       "C:\\A\\UNINST1.000"},
      {"C:\\WIN\\DEDARU32.EXE /u C:\\A\\UNINST0.001 C:\\A\\UNINST1.001 /S", true,
       "C:\\A\\UNINST1.001"},
      {"C:\\WIN\\NOTEPAD.EXE C:\\A\\README.TXT", true, ""},
      {"/U \"C:\\A\\UNINST0.000\"", false, ""},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(UninstallLogOfCommand(c.command, c.withProgram), c.log);
  }
}

// An installation's log as setup writes it on Windows 4 and later with an
// uninstall icon, and on Program Manager.
class WaysBackTest : public ::testing::Test {
 protected:
  // The tests name records by the positions noted at the line ends, so a record inserted in the
  // middle shifts the expected marks.
  std::vector<TUndoRecord> LinkLog() const {
    TUndoChanges log("P", true);
    log.AddRecord(ukRemoveDirectory, {"C:\\App"}, 0);                                        // 0
    log.AddRecord(ukRemoveFile, {"C:\\App\\UNINST0.000", ""}, 0);                            // 1
    log.AddRecord(ukRemoveRegKeyTree, {std::string(kUninstallKey) + "\\P_qz1"}, kHKLM);      // 2
    log.AddRecord(ukRemoveFile, {"C:\\App\\PROG.EXE", ""}, 0);                               // 3
    log.AddRecord(ukRemoveDirectory, {"C:\\Start\\Programs\\G"}, udShellNotify);             // 4
    log.AddRecord(ukRemoveDirectory, {"C:\\Start\\Programs\\G\\Sub"}, udShellNotify);        // 5
    log.AddRecord(ukRemoveFile, {"C:\\Start\\Programs\\G\\Sub\\P.lnk", ""}, ufShellNotify);  // 6
    log.AddRecord(ukRemoveFile, {"C:\\Start\\Programs\\G\\Sub\\反安装 P.lnk", ""},
                  ufShellNotify);                                                  // 7
    // Gx begins with the same text as the folder G but is not on the link's path. A prefix
    // comparison that left out the backslash after G would mark it wrongly.
    log.AddRecord(ukRemoveDirectory, {"C:\\Start\\Programs\\Gx"}, udShellNotify);  // 8
    return log.Records();
  }
  // The group "Other" precedes G, which shows that an item's group is found by name and not by
  // taking the first group in the log.
  std::vector<TUndoRecord> ProgmanLog() const {
    TUndoChanges log("P", true);
    log.AddRecord(ukRemoveDirectory, {"C:\\App"}, 0);           // 0
    log.AddRecord(ukRemoveFile, {"C:\\App\\PROG.EXE", ""}, 0);  // 1
    log.AddRecord(ukRemoveProgramItem, {"Other", ""}, 0);       // 2
    log.AddRecord(ukRemoveProgramItem, {"G", ""}, 0);           // 3
    log.AddRecord(ukRemoveProgramItem, {"G", "P"}, 0);          // 4
    log.AddRecord(ukRemoveProgramItem, {"G", "反安装 P"}, 0);   // 5
    return log.Records();
  }
  // A link's name is in text 0, a Program Manager item's in text 1. A directory record here has
  // only one text, so this may be asked about icon records only.
  static bool NamedUninstall(const TUndoRecord& r) {
    return r.Texts()[r.Kind == ukRemoveFile ? 0 : 1].find("反安装") != std::string::npos;
  }
  // Turns a list of positions into the flag vector that WaysBack returns. Positions are not
  // checked against size and must be below it.
  static std::vector<bool> Marks(std::initializer_list<int> marked, std::size_t size) {
    std::vector<bool> marks(size, false);
    for (const int i : marked) {
      marks[i] = true;
    }
    return marks;
  }
};

// The entry (2) and the uninstall link (7) are marked, and with the link both folders above it (4
// and 5), since the link can't stay without them. The application directory (0) is not marked.
TEST_F(WaysBackTest, EntryIconAndTheFoldersOnTheLinksPath) {
  const std::vector<TUndoRecord> records = LinkLog();
  std::vector<std::string> asked;
  const std::vector<bool> marks = WaysBack(records, [&asked](const TUndoRecord& r) {
    asked.push_back(r.Texts()[0]);
    return NamedUninstall(r);
  });
  EXPECT_EQ(marks, Marks({2, 4, 5, 7}, records.size()));
  // Only icon records are asked about.
  EXPECT_EQ(asked, (std::vector<std::string>{"C:\\Start\\Programs\\G\\Sub\\P.lnk",
                                             "C:\\Start\\Programs\\G\\Sub\\反安装 P.lnk"}));
}

// Item 5 matches, and its first text "G" leads to group record 3. The sibling item 4 stays
// unmarked.
TEST_F(WaysBackTest, ProgramManagerItemAndItsGroup) {
  const std::vector<TUndoRecord> records = ProgmanLog();
  EXPECT_EQ(WaysBack(records, NamedUninstall), Marks({3, 5}, records.size()));
}

// With no icon accepted there is no path to keep, so the folders lose their marks too, while the
// registry entry keeps its own.
TEST_F(WaysBackTest, WithoutAnUninstallIconOnlyTheEntry) {
  const std::vector<TUndoRecord> records = LinkLog();
  EXPECT_EQ(WaysBack(records, [](const TUndoRecord&) { return false; }),
            Marks({2}, records.size()));
}

// The ways back move to the front of the new list. That suits a log undone from its end, as these
// logs need, because a directory is recorded before its contents.
TEST_F(WaysBackTest, NextRunPlaysTheWaysBackLast) {
  const std::vector<TUndoRecord> records = LinkLog();
  const std::vector<bool> wayBack = WaysBack(records, NamedUninstall);
  // PROG.EXE failed; the application directory is still there (it holds
  // the log), the group folders too (they hold the uninstall icon), and the
  // folder Gx is gone.
  const std::vector<TUndoRecord> next =
      RecordsForNextRun(records, wayBack, Marks({3}, records.size()),
                        [](const std::string& dir) { return dir.find("Gx") == std::string::npos; });
  std::vector<std::string> first;
  for (const TUndoRecord& r : next) {
    first.push_back(r.Texts()[0]);
  }
  // Records 2, 4, 5 and 7 come first in their old order. Then follow 0, kept because its directory
  // still exists, and 3, kept because it failed. Records 1 and 6 are done and 8 is gone, so they
  // drop out.
  EXPECT_EQ(first, (std::vector<std::string>{
                       std::string(kUninstallKey) + "\\P_qz1", "C:\\Start\\Programs\\G",
                       "C:\\Start\\Programs\\G\\Sub", "C:\\Start\\Programs\\G\\Sub\\反安装 P.lnk",
                       "C:\\App", "C:\\App\\PROG.EXE"}));
  // Parameters have to survive the reordering: without its root the registry record would no
  // longer say where its key lies.
  EXPECT_EQ(next[0].Param, kHKLM);
  EXPECT_EQ(next[3].Param, static_cast<std::uint32_t>(ufShellNotify));
}

}  // namespace
}  // namespace qz
