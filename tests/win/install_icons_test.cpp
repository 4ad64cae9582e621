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
#include "test_progman.h"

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

}  // namespace
}  // namespace qz
