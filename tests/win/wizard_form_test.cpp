// The wizard in the setup flow, driven in-process: the first stage from the
// welcome step to the install button, the exit question, the second stage
// with its restart question or README offer.
#include "setup/wizard_form.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/setup_state.h"
#include "forms/application.h"
#include "install_test_support.h"
#include "setup/main_form.h"
#include "setup/setup_flow.h"
#include "win/windows_version.h"

namespace qz {
namespace {

using test::BoxRecorder;

// Takes the messages the flow posted and tells whether the application was
// asked to end.
bool DrainMessages() {
  bool quit = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return quit;
}

class WizardFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSetupState& s = qz::Setup();
    s = TSetupState{};
    TInfoHeader& h = s.Info.Header;
    h.ProductName.Assign("产品");
    h.ProductNameWithVersion.Assign("产品 2.0");
    h.TargetFolderName.Assign("产品");
    h.ProgramGroupName.Assign("Games");
    h.SetOption(hoOwnAppFolder, true);
    h.SetOption(hoOfferNoIcons, true);
    s.IconsToCreate = true;
    s.Info.LicenseText = "Licence\r\n";
    s.SystemDriveDir = "C:";
    s.WinDir = "C:\\windows";
    s.TotalFileBytes = 1048577;
    s.CommonShellFolders[kCommonPrograms] = programs_.Path();
    for (const char* group : {"Tools", "Games"}) {
      CreateDirectoryA((programs_ / group).c_str(), nullptr);
    }
    FlowStarted = true;  // the tests move the flow themselves
  }
  void TearDown() override {
    main_.reset();
    Application::Get().SetMainForm(nullptr);
    DrainMessages();
  }

  // The background window and the first stage of the flow.
  TWizardForm& Start() {
    main_ = std::make_unique<TMainForm>();
    Application::Get().SetMainForm(main_.get());
    main_->Show();
    AdvanceSetupFlow(*main_);
    Application::Get().ProcessMessages();
    EXPECT_EQ(main_->FlowStage, 1);
    return *WizardForm();
  }

  test::ScratchDir programs_{"wizard-programs"};
  std::unique_ptr<TMainForm> main_;
};

// The icon boxes of the licence and information pages, and the windows,
// show the program's own icon, at 32 and at 16 pixels.
TEST(SetupIconTest, TheProgramHasItsOwnIcon) {
  for (const int size : {32, 16}) {
    HICON icon = static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(WizardFormTest, FirstStageFromWelcomeToInstall) {
  test::ScratchDir target("wizard-target");
  qz::Setup().DirParam = "C:\\Nowhere\\App";
  TWizardForm& w = Start();
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.ActiveStep(), wsWelcome);
  // /DIR= wins even when the list cannot show it; the default group is not
  // highlighted although a group of that name exists.
  EXPECT_EQ(w.DirEdit->Text(), "C:\\Nowhere\\App");
  EXPECT_EQ(w.GroupEdit->Text(), "Games");
  // Before Windows 4 the groups are Program Manager's (group_list_test.cpp).
  const bool folders = HasWin4Shell();
  if (folders) {
    ASSERT_EQ(w.GroupList->Count(), 2);
    EXPECT_EQ(w.GroupList->Item(0), "Games");
    EXPECT_EQ(w.GroupList->ItemIndex(), -1);
  }
  EXPECT_TRUE(w.NoIconsCheck->Visible());
  EXPECT_EQ(w.DiskSpaceLabel->Text(), "此软件要求至少 1.1 MB 的磁盘空间.");
  EXPECT_FALSE(w.BackButton->Visible());

  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsLicense);
  EXPECT_EQ(w.NextButton->Text(), "&Y是");
  EXPECT_EQ(w.CancelButton->Text(), "&N否");
  w.NextButtonClick();  // no information text: on to the directory
  EXPECT_EQ(w.ActiveStep(), wsSelectDir);
  char caption[64] = {};
  GetWindowTextA(w.Handle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "选择目的路径");

  w.DirEdit->SetText(" " + (target / "New") + "\\ ");
  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsSelectGroup);
  EXPECT_EQ(w.DirEdit->Text(), target / "New");

  // Typing selects the group of that name in any letter case; a click on the
  // list puts the group into the edit.
  if (folders) {
    w.GroupEdit->SetText("TOOLS");
    EXPECT_EQ(w.GroupList->ItemIndex(), 1);
    w.GroupList->SetItemIndex(0);
    w.GroupListClick();
    EXPECT_EQ(w.GroupEdit->Text(), "Games");
  }
  // No icons: the group controls go grey and any group passes.
  w.NoIconsCheck->SetChecked(true);
  w.NoIconsCheckClick();
  EXPECT_FALSE(w.GroupEdit->Enabled());
  EXPECT_FALSE(w.GroupList->Enabled());
  EXPECT_EQ(w.GroupList->ItemIndex(), -1);
  w.GroupEdit->SetText("");
  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsReady);
  EXPECT_EQ(w.NextButton->Text(), "&I安装");
  w.BackButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsSelectGroup);
  w.NextButtonClick();

  // The install button hides the wizard and hands over to the flow, which
  // installs (here nothing but the application directory) and brings the
  // wizard back on its last step.
  w.NextButtonClick();
  EXPECT_FALSE(w.Visible());
  EXPECT_TRUE(w.KeepHidden);
  EXPECT_FALSE(DrainMessages());
  EXPECT_EQ(qz::Setup().AppDir, target / "New");
  EXPECT_EQ(qz::Setup().GroupName, "");
  EXPECT_TRUE(qz::Setup().NoIconsChosen);
  const DWORD attrs = GetFileAttributesA((target / "New").c_str());
  EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0);
  EXPECT_EQ(main_->FlowStage, 3);
  EXPECT_EQ(w.ActiveStep(), wsFinished);
  EXPECT_TRUE(w.Visible());
}

TEST_F(WizardFormTest, RefusedChecksKeepTheStep) {
  TWizardForm& w = Start();
  w.SetActiveStep(wsSelectDir);
  w.RefreshStep();
  BoxRecorder boxes;
  // While a box explains a refusal, the edit already shows the cleaned-up
  // text it is about.
  std::vector<std::string> shown;
  boxes.onBox = [&] {
    shown.push_back(w.ActiveStep() == wsSelectDir ? w.DirEdit->Text() : w.GroupEdit->Text());
  };
  w.DirEdit->SetText("  C:\t");
  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsSelectDir);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "你必须输入包括盘符在内的完整路径；例如：\r\nC:\\APP");
  EXPECT_EQ(w.DirEdit->Text(), "C:");

  w.SetActiveStep(wsSelectGroup);
  w.RefreshStep();
  w.GroupEdit->SetText("  ");
  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsSelectGroup);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "你必须输入一个组名.");
  EXPECT_EQ(w.GroupEdit->Text(), "");
  EXPECT_EQ(shown, (std::vector<std::string>{"C:", ""}));
}

TEST_F(WizardFormTest, CancelAndCloseAskWhetherToLeave) {
  TWizardForm& w = Start();
  w.NextButtonClick();  // the licence step: its No is the cancel button
  BoxRecorder boxes;
  boxes.answers = {IDNO, IDNO, IDYES};
  w.CancelButtonClick();
  SendMessageA(w.Handle(), WM_CLOSE, 0, 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.caption, "退出安装");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION));
  }
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.ActiveStep(), wsLicense);
  EXPECT_FALSE(DrainMessages());

  w.CancelButtonClick();
  EXPECT_TRUE(main_->CloseAccepted);
  EXPECT_TRUE(DrainMessages());
}

TEST_F(WizardFormTest, SecondStageWithInformationAndTheRestartQuestion) {
  qz::Setup().Info.InfoAfterText = "Done\r\n";
  TWizardForm& w = Start();
  qz::Setup().RestartNeeded = true;
  w.KeepHidden = true;
  w.Hide();
  main_->FlowStage = 2;
  AdvanceSetupFlow(*main_);
  EXPECT_TRUE(w.Visible());
  EXPECT_FALSE(w.KeepHidden);
  EXPECT_EQ(w.ActiveStep(), wsInfoAfter);
  EXPECT_FALSE(w.BackButton->Visible());
  EXPECT_FALSE(w.CancelButton->Visible());

  w.NextButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsFinished);
  EXPECT_TRUE(w.BackButton->Visible());
  EXPECT_EQ(w.NextButton->Text(), "&F完成");
  EXPECT_EQ(w.FinishedLabel->Text(),
            "要完成 产品 的安装，安装程序必须重新启动你的计算机.你是否愿意现在立即重新启动呢?");
  EXPECT_TRUE(w.YesRadio->Visible());
  EXPECT_TRUE(w.NoRadio->Visible());
  EXPECT_FALSE(w.ShowReadmeCheck->Visible());
  w.BackButtonClick();
  EXPECT_EQ(w.ActiveStep(), wsInfoAfter);
  w.NextButtonClick();

  SendMessageA(w.NoRadio->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(w.RestartChosen());
  w.NextButtonClick();
  EXPECT_TRUE(DrainMessages());
  EXPECT_EQ(main_->FlowStage, 4);
  EXPECT_FALSE(qz::Setup().RestartChosen);
}

TEST_F(WizardFormTest, SecondStageOffersTheReadme) {
  TFileItem readme{};
  readme.DestPath.Assign("{app}\\README.TXT");
  readme.FileFlags = ffReadme;
  qz::Setup().Info.FileItems = {TFileItem{}, readme};
  TWizardForm& w = Start();
  qz::Setup().AppDir = "C:\\App";
  main_->FlowStage = 2;
  AdvanceSetupFlow(*main_);
  EXPECT_EQ(w.ActiveStep(), wsFinished);
  EXPECT_FALSE(w.BackButton->Visible());
  EXPECT_TRUE(w.ShowReadmeCheck->Visible());
  EXPECT_TRUE(w.ReadmeChosen());
  EXPECT_FALSE(w.YesRadio->Visible());
  EXPECT_EQ(w.FinishedLabel->Text(),
            "安装程序已经完成把 产品 安装到你的计算机上. 你可以通过安装了的图标来运行.\r\n\r\n"
            "单击\"完成\"退出安装.");
  EXPECT_EQ(qz::Setup().ReadmeFileName, "C:\\App\\README.TXT");
  w.ShowReadmeCheck->SetChecked(false);
  BoxRecorder boxes;  // nothing is opened, so no box either
  w.NextButtonClick();
  EXPECT_TRUE(DrainMessages());
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace qz
