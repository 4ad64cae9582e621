// The icon step: shell links read back on Windows 4 and later, Program
// Manager groups and items before (against the test Program Manager, see
// install_icons_progman.sh), the uninstall icon's rule, failures shown and
// absorbed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/inst_func.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "install_test_support.h"
#include "setup/install_services.h"
#include "test_progman.h"
#include "win/dde.h"
#include "win/dde_handles.h"
#include "win/handles.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::Describe;
using test::FileThere;
using test::LinkFields;
using test::ReadLink;
using test::ScratchDir;
using test::WindowsDir;

TIconItem Icon(const std::string& link, const std::string& target, const std::string& args,
               const std::string& startDir, const std::string& iconPath, int iconNumber) {
  TIconItem item{};
  item.LinkName.Assign(link);
  item.TargetPath.Assign(target);
  item.Arguments.Assign(args);
  item.StartDir.Assign(startDir);
  item.IconPath.Assign(iconPath);
  item.IconNumber = iconNumber;
  return item;
}

class IconStepTest : public ::testing::Test {
 protected:
  IconStepTest() {
    CreateDirectoryA(app_.c_str(), nullptr);
    test::WriteFileText(app_ + "\\a.exe", "MZ");
    TSetupState& s = qz::Setup();
    s.Info = TSetupInfo{};
    s.Info.Header.ProductName.Assign("QzTest");
    s.WinDir = WindowsDir();
    s.AppDir = app_;
    s.GroupName = "测试组";
    s.CommonShellFolders[2] = programs_;
    s.UserShellFolders[0].clear();
    s.UninstallDataFile = app_ + "\\UNINST0.000";
    s.UninstallLogFile = app_ + "\\UNINST1.000";
    Application::Get().SetTitle("安装");
  }

  void SetUp() override {
    if (!HasLinks()) {
      GTEST_SKIP() << "Program Manager here: install_icons_progman.sh";
    }
  }

  static bool HasLinks() { return (GetVersion() & 0xFF) >= 4; }

  test::SetupStateScope state_;
  ScratchDir scratch_{"icons"};
  const std::string app_ = scratch_ / "app";
  const std::string programs_ = scratch_ / "Programs";
  const std::string group_ = programs_ + "\\测试组";
  TComInitialization com_;
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(IconStepTest, LinksCarryEveryFieldAndTheirFoldersAreRecorded) {
  qz::Setup().Info.IconItems = {
      Icon("{group}\\甲 程序", "{app}\\a.exe", "/x \"y z\"", "{app}", "{app}\\a.exe", 2),
      Icon("{app}\\桌面\\乙", "{app}\\a.exe", "", "", "", 0),
  };
  CreateProgramIcons(context_, true);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(context_.progress, 2000u);
  const std::string first = group_ + "\\甲 程序.lnk";
  const std::string second = app_ + "\\桌面\\乙.lnk";
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "0 1 " + programs_,
                                        "0 1 " + group_,
                                        "1 16 " + first + "|",
                                        "0 1 " + app_ + "\\桌面",
                                        "1 16 " + second + "|",
                                    }));
  const LinkFields f = ReadLink(first);
  EXPECT_EQ(f.path, app_ + "\\a.exe");
  EXPECT_EQ(f.arguments, "/x \"y z\"");
  EXPECT_EQ(f.workDir, app_);
  EXPECT_EQ(f.iconFile, app_ + "\\a.exe");
  EXPECT_EQ(f.iconIndex, 2);
  EXPECT_EQ(f.description, "甲 程序");
  const LinkFields s = ReadLink(second);
  EXPECT_EQ(s.path, app_ + "\\a.exe");
  EXPECT_EQ(s.arguments, "");
  EXPECT_EQ(s.workDir, "");
  EXPECT_EQ(s.iconFile, "");
}

// The uninstall icon on Windows 4 and later: only for an uninstallable
// setup, and then only when asked for always or when the registration did
// not take place.
TEST_F(IconStepTest, UninstallIconFollowsItsRule) {
  struct Case {
    bool support, always, registered;
    const char* caption;
    const char* expectedName;  // nullptr: no uninstall icon
  } cases[] = {
      {false, true, false, "", nullptr},
      {true, false, true, "", nullptr},
      {true, true, true, "", "反安装 QzTest"},
      {true, false, false, "卸载 QzTest", "卸载 QzTest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.support) + std::to_string(c.always) +
                 std::to_string(c.registered));
    TInfoHeader& header = qz::Setup().Info.Header;
    header.SetOption(hoUninstallSupport, c.support);
    header.SetOption(hoUninstallIconAlways, c.always);
    header.UninstallIconCaption.Assign(c.caption);
    test::TestContext context;
    CreateProgramIcons(context, c.registered);
    if (c.expectedName == nullptr) {
      EXPECT_TRUE(context.log.Records().empty());
      EXPECT_EQ(context.progress, 0u);
      continue;
    }
    const std::string link = group_ + "\\" + c.expectedName + ".lnk";
    EXPECT_EQ(Describe(context.log).back(), "1 16 " + link + "|");
    EXPECT_EQ(context.progress, 1000u);
    const LinkFields f = ReadLink(link);
    EXPECT_EQ(f.path, WindowsDir() + "\\DEDARU32.EXE");
    EXPECT_EQ(f.arguments, "/U \"" + app_ + "\\UNINST0.000\" \"" + app_ + "\\UNINST1.000\"");
    EXPECT_EQ(f.workDir, WindowsDir());
    EXPECT_EQ(f.iconFile, "");
    DeleteFileA(link.c_str());
  }
}

// A failing icon is shown; the icons after it are not made, the uninstall
// icon still is, and the step ends normally.
TEST_F(IconStepTest, FailureIsShownAndAbsorbed) {
  qz::Setup().Info.Header.SetOption(hoUninstallSupport, true);
  qz::Setup().Info.IconItems = {
      Icon("{group}\\前", "{app}\\a.exe", "", "", "", 0),
      Icon("{userdesktop}\\坏", "{app}\\a.exe", "", "", "", 0),
      Icon("{group}\\后", "{app}\\a.exe", "", "", "", 0),
  };
  CreateProgramIcons(context_, false);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "内部错误 C100.");
  EXPECT_EQ(boxes_.boxes[0].caption, "安装");
  EXPECT_TRUE(FileThere(group_ + "\\前.lnk"));
  EXPECT_FALSE(FileThere(group_ + "\\后.lnk"));
  EXPECT_TRUE(FileThere(group_ + "\\反安装 QzTest.lnk"));
  EXPECT_EQ(context_.progress, 2000u);
}

// The contents and the last write time of a file, as the user would miss
// them.
std::string FileState(const std::string& path) {
  WIN32_FIND_DATAA data;
  FindHandle search(FindFirstFileA(path.c_str(), &data));
  if (!search) {
    return "<missing>";
  }
  return test::Hex(test::ReadFileText(path)) + " written " +
         std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
         std::to_string(data.ftLastWriteTime.dwLowDateTime);
}

// A link of that name that was there (the user's own, or another product's
// in a shared group) is replaced by the installation's, and comes back as
// it was when the installation is rolled back or removed.
TEST_F(IconStepTest, ALinkThatWasThereComesBackAfterRollbackAndUninstall) {
  const std::string link = group_ + "\\甲.lnk";
  qz::Setup().Info.IconItems = {Icon("{group}\\甲", "{app}\\a.exe", "", "", "", 0)};
  for (const bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "rollback");
    CreateDirectoryA(programs_.c_str(), nullptr);
    CreateDirectoryA(group_.c_str(), nullptr);
    MakeShellLink(link, "用户的", "C:\\user.exe", "/u", "", "", 0);
    {
      // Some time ago, so that a link written again would show.
      FileHandle file(
          CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      const FILETIME then = {0x12345678, 0x01C00000};
      ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &then));
    }
    const std::string before = FileState(link);
    context_.log.Clear();
    CreateProgramIcons(context_, true);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_EQ(ReadLink(link).path, app_ + "\\a.exe");
    ASSERT_EQ(context_.log.Records().size(), 1u) << "no record that would delete the link";
    EXPECT_EQ(context_.log.Records()[0].Kind, ukRestoreLink);
    EXPECT_TRUE(PerformUndo(context_.log, uninstalling));
    EXPECT_EQ(FileState(link), before);
    EXPECT_EQ(ReadLink(link).path, "C:\\user.exe");
  }
  // An uninstall leaves a link the user deleted meanwhile deleted.
  CreateProgramIcons(context_, true);
  DeleteFileA(link.c_str());
  EXPECT_TRUE(PerformUndo(context_.log, true));
  EXPECT_FALSE(FileThere(link));
}

// The step asks for room for every record before it makes anything: with
// room for one record left, a link that needs a new group folder too is
// not made, and neither is the folder.
TEST_F(IconStepTest, ANearlyFullUndoLogMakesNeitherTheFolderNorTheLink) {
  test::FillUndoLog(context_.log);
  TUndoChanges& log = context_.log;
  std::vector<TUndoRecord> records = log.Records();
  records.pop_back();
  log = TUndoChanges("QzTest", false);
  for (const TUndoRecord& r : records) {
    log.AddRawRecord(static_cast<TUndoKind>(r.Kind), r.Data.data(), r.Data.size(), r.Param);
  }
  qz::Setup().Info.IconItems = {Icon("{group}\\甲", "{app}\\a.exe", "", "", "", 0)};
  CreateProgramIcons(context_, true);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "反安装记录太多.");
  EXPECT_FALSE(test::DirThere(group_));
  EXPECT_EQ(log.Records().size(), kMaxUndoRecords - 1);
}

// Program Manager (Windows before 4), against the test Program Manager.
class IconStepProgmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if ((GetVersion() & 0xFF) >= 4 || std::getenv("QZ_PROGMAN_EXE") == nullptr) {
      GTEST_SKIP() << "needs Windows before 4 and the test Program Manager";
    }
    progman_.emplace();
    TSetupState& s = qz::Setup();
    s.Info = TSetupInfo{};
    s.Info.Header.ProductName.Assign("QzTest");
    s.WinDir = "C:\\WINDOWS";
    s.GroupName = "测试组";
    Application::Get().SetTitle("安装");
  }

  test::SetupStateScope state_;
  std::optional<test::TestProgman> progman_;
  BoxRecorder boxes_;
  test::TestContext context_;
};

TEST_F(IconStepProgmanTest, GroupAndItemsGoToProgramManager) {
  TSetupState& s = qz::Setup();
  s.Info.Header.SetOption(hoUninstallSupport, true);
  s.AppDir = "C:\\Program Files\\应用";
  s.UninstallDataFile = "C:\\App\\UNINST0.000";
  s.UninstallLogFile = "C:\\App\\UNINST1.000";
  s.Info.IconItems = {
      Icon("{group}\\甲", "{app}\\a.exe", "/x", "{app}", "{app}\\a.ico", 3),
      Icon("乙", "C:\\b.exe", "", "", "", 0),
  };
  CreateProgramIcons(context_, false);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(context_.progress, 3000u);
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "2 0 测试组|",
                                        "2 0 测试组|甲",
                                        "2 0 测试组|乙",
                                        "2 0 测试组|反安装 QzTest",
                                    }));
  EXPECT_EQ(progman_->State(),
            "G 测试组\n"
            "I 甲|\"C:\\Program Files\\应用\\a.exe\" /x|C:\\Program Files\\应用\\a.ico|3|"
            "C:\\Program Files\\应用\n"
            "I 乙|C:\\b.exe|||\n"
            "I 反安装 QzTest|C:\\WINDOWS\\DEDARU32.EXE /U \"C:\\App\\UNINST0.000\" "
            "\"C:\\App\\UNINST1.000\"|||C:\\WINDOWS\n");
}

// An item whose command Program Manager could not take is refused before
// anything is sent for it: an item of that name already in the group stays.
TEST_F(IconStepProgmanTest, AnItemTooLongForProgramManagerLeavesTheGroupAsItWas) {
  TSetupState& s = qz::Setup();
  s.AppDir = "C:\\" + std::string(200, 'a');
  s.Info.IconItems = {Icon("甲", "C:\\a.exe", "/old", "", "", 0)};
  CreateProgramIcons(context_, false);
  ASSERT_TRUE(boxes_.boxes.empty());

  // 21 times the application directory: about 4,200 characters.
  std::string arguments;
  for (int i = 0; i < 21; ++i) {
    arguments += "{app} ";
  }
  s.Info.IconItems = {Icon("甲", "C:\\a.exe", arguments, "", "", 0),
                      Icon("乙", "C:\\b.exe", "", "", "", 0)};
  context_.log.Clear();
  CreateProgramIcons(context_, false);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text.rfind("DDE: 命令太长 (", 0), 0u) << boxes_.boxes[0].text;
  EXPECT_EQ(progman_->State(), "G 测试组\nI 甲|C:\\a.exe /old|||\n") << "the old item stays";
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{"2 0 测试组|"}));
}

// An item of that name that was in the group is replaced by the
// installation's, and comes back with its fields when the installation is
// rolled back or removed.  (Its place is its position, sent back with it;
// the test Program Manager keeps its items in a list instead, where the
// group command of the installation's item took the place away: the item
// stands last.)
TEST_F(IconStepProgmanTest, AnItemThatWasThereComesBackAfterRollbackAndUninstall) {
  qz::Setup().Info.IconItems = {Icon("甲", "C:\\ours.exe", "", "", "", 0)};
  for (const bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "rollback");
    {
      TDDE dde;
      ScopedDdeString service(dde, kProgmanService);
      ScopedDdeConversation conversation(dde, service.Get(), service.Get());
      dde.Execute(conversation.Get(), DeleteGroupCommand("测试组"), true);
      ASSERT_TRUE(
          dde.Execute(conversation.Get(),
                      CreateGroupCommand("测试组") +
                          "[AddItem(\"C:\\Program Files\\u.exe\" /a,前)][AddItem(C:\\c.exe,后)]"
                          "[AddItem(\"C:\\Program Files\\u.exe\" /b,\"甲\",\"C:\\u.ico\",2,"
                          ",,\"C:\\Work\")]",
                      false));
    }
    const std::string before = progman_->State();
    context_.log.Clear();
    CreateProgramIcons(context_, true);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_NE(progman_->State().find("I 甲|C:\\ours.exe"), std::string::npos);
    ASSERT_EQ(context_.log.Records().size(), 2u);
    EXPECT_EQ(context_.log.Records()[1].Kind, ukRestoreProgramItem) << "not removed, put back";
    EXPECT_TRUE(PerformUndo(context_.log, uninstalling));
    EXPECT_EQ(progman_->State(), before);
  }
}

}  // namespace
}  // namespace qz
