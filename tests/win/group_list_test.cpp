// The existing program groups: the folders of the programs folder from
// Windows 4 on, Program Manager's groups before (progman_run.sh own / none).
#include "setup/group_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/progman.h"
#include "engine/setup_state.h"
#include "install_test_support.h"
#include "test_progman.h"
#include "win/dde.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// Checks ListProgramGroups for both kinds of shell. With the Windows 4 shell the names come from
// the folder in CommonShellFolders[kCommonPrograms]; before it they come from Program Manager,
// which the test fills over DDE. Tests skip themselves when the shell or the QZ_PROGMAN_EXE
// variable does not fit, so one run covers only part of them. Expected and actual names both pass
// through Sorted, so the order of the list is not checked.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class GroupListTest : public ::testing::Test {
 protected:
  // A fresh state keeps a programs folder set by one test from reaching the next.
  void SetUp() override { qz::Setup() = TSetupState{}; }
};

TEST_F(GroupListTest, FoldersOfTheProgramsFolder) {
  if (!HasWin4Shell()) {
    GTEST_SKIP() << "Program Manager lists the groups before Windows 4";
  }
  test::ScratchDir programs("programs");
  qz::Setup().CommonShellFolders[kCommonPrograms] = programs.Path();
  for (const char* dir : {"Zeta", "alpha", "附件", "Hidden", "alpha\\Sub"}) {
    ASSERT_TRUE(CreateDirectoryA((programs / dir).c_str(), nullptr)) << dir;
  }
  // The hidden attribute does not take a folder out of the list: the name is expected below.
  SetFileAttributesA((programs / "Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  test::WriteFileText(programs / "Shortcut.lnk", "not a folder");
  EXPECT_EQ(Sorted(ListProgramGroups()),
            Sorted({"Zeta", "alpha", "附件", "Hidden"}));  // no files, no subfolders
}

TEST_F(GroupListTest, EmptyMissingOrUnknownProgramsFolderGivesNoGroups) {
  if (!HasWin4Shell()) {
    GTEST_SKIP() << "Program Manager lists the groups before Windows 4";
  }
  test::ScratchDir programs("programs-empty");
  for (const std::string& folder :
       {programs.Path(), programs / "missing", programs.Path() + "\\", std::string()}) {
    SCOPED_TRACE(folder);
    qz::Setup().CommonShellFolders[kCommonPrograms] = folder;
    EXPECT_TRUE(ListProgramGroups().empty());
  }
}

// Uses one string handle as both service and topic, and frees it only after the conversation has
// ended.
void CreateGroup(const std::string& group) {
  TDDE dde;
  HSZ service = dde.MakeStringHandle(kProgmanService);
  HCONV conversation = dde.Connect(service, service);
  dde.Execute(conversation, CreateGroupCommand(group), false);
  dde.Disconnect(conversation);
  dde.FreeStringHandle(service);
}

TEST_F(GroupListTest, ProgramManagerGroups) {
  if (HasWin4Shell() || std::getenv("QZ_PROGMAN_EXE") == nullptr) {
    GTEST_SKIP() << "needs Windows before 4 and the test Program Manager";
  }
  // Has to be up before CreateGroup connects, and stay up until the groups have been listed.
  test::TestProgman progman;
  for (const char* group : {"游戏", "zebra", "Accessories", "Main"}) {
    CreateGroup(group);
  }
  EXPECT_EQ(Sorted(ListProgramGroups()), Sorted({"游戏", "zebra", "Accessories", "Main"}));
}

TEST_F(GroupListTest, WithoutProgramManagerTheListIsEmpty) {
  if (HasWin4Shell() || std::getenv("QZ_PROGMAN_EXE") != nullptr) {
    GTEST_SKIP() << "needs Windows before 4 and no Program Manager";
  }
  EXPECT_TRUE(ListProgramGroups().empty());
}

}  // namespace
}  // namespace qz
