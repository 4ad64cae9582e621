// Program Manager records of the undo playback, against the test Program
// Manager (progman_run.sh own) and with no Program Manager at all
// (progman_run.sh none).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/progman.h"
#include "engine/undo_playback.h"
#include "install_test_support.h"
#include "setup/install_services.h"
#include "test_progman.h"
#include "win/dde.h"

namespace qz {
namespace {

using test::TestProgman;

// Drives the playback of program item records against groups built by DDE commands. Execute sends
// one command string in a conversation of its own, and the groups and items it makes stay for the
// calls that follow. The tests then fill an undo log by hand, run PerformUndo over it, and check
// that it succeeds without a box and what is left afterwards.
void Execute(const std::string& command) {
  TDDE dde;
  HSZ service = dde.MakeStringHandle(kProgmanService);
  HCONV conversation = dde.Connect(service, service);
  dde.Execute(conversation, command, false);
  dde.Disconnect(conversation);
  dde.FreeStringHandle(service);
}

TEST(UndoProgmanTest, ItemsGoAndOnlyEmptyGroupsFollow) {
  TestProgman progman;
  Execute(CreateGroupCommand("应用") + AddItemCommand("C:\\App\\a.exe", "", "甲", "", 0, ""));
  Execute(CreateGroupCommand("应用") + AddItemCommand("C:\\App\\b.exe", "", "乙", "", 0, ""));
  Execute(CreateGroupCommand("Other") + AddItemCommand("C:\\O\\o.exe", "", "Kept", "", 0, ""));
  ASSERT_NE(progman.State().find("G 应用\n"), std::string::npos) << progman.State();

  test::BoxRecorder boxes;
  TUndoChanges log("T", false);
  // Playback runs from the last record to the first, so the group's record stands before those of
  // its items: 乙 goes, then 甲, and only then is the group empty and can go too.
  log.AddRecord(ukRemoveProgramItem, {"应用", ""}, 0);
  log.AddRecord(ukRemoveProgramItem, {"应用", "甲"}, 0);
  log.AddRecord(ukRemoveProgramItem, {"应用", "乙"}, 0);
  log.AddRecord(ukRemoveProgramItem, {"Other", ""}, 0);  // still holds an item
  // A group that does not exist must neither fail the playback nor raise a box.
  log.AddRecord(ukRemoveProgramItem, {"Missing", "Nothing"}, 0);
  EXPECT_TRUE(PerformUndo(log, false));
  EXPECT_TRUE(boxes.boxes.empty());
  const std::string state = progman.State();
  EXPECT_EQ(state.find("应用"), std::string::npos) << state;
  EXPECT_NE(state.find("G Other\n"), std::string::npos) << state;
  EXPECT_NE(state.find("I Kept|"), std::string::npos) << state;
}

TEST(UndoProgmanTest, WithoutProgramManagerTheRecordsPassSilently) {
  if (std::getenv("QZ_PROGMAN_EXE") != nullptr) {
    GTEST_SKIP() << "a Program Manager runs";
  }
  test::ScratchDir dir("progman-none");
  const std::string file = dir / "a.txt";
  test::WriteFileText(file, "x");
  test::BoxRecorder boxes;
  TUndoChanges log("T", false);
  // Added first and so played last: the file can only vanish if playback got past both program
  // item records.
  log.AddRecord(ukRemoveFile, {file, ""}, 0);
  log.AddRecord(ukRemoveProgramItem, {"应用", ""}, 0);
  log.AddRecord(ukRemoveProgramItem, {"应用", "甲"}, 0);
  EXPECT_TRUE(PerformUndo(log, false));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(test::FileThere(file)) << "the other records still play back";
}

}  // namespace
}  // namespace qz
