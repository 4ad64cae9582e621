// The installation window: its gauge units, the cancel question and the
// cancel check, and a whole run through it.
#include "setup/install_form.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/silent_abort.h"
#include "engine/setup_state.h"
#include "file_data_fixture.h"
#include "forms/application.h"
#include "forms/gauge.h"
#include "forms/path_label.h"
#include "forms/std_controls.h"
#include "install_test_support.h"
#include "setup/main_form.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::ScratchDir;

constexpr char kExitQuestion[] =
    "安装尚未完成. 如果你现在退出, 程序将不会被安装.\r\n\r\n"
    "你可以在其他时候再次运行安装程序以完成安装.\r\n\r\n退出安装?";

TFileItem File(std::uint32_t storedSize) {
  TFileItem item{};
  item.StoredSize = storedSize;
  return item;
}

class InstallFormTest : public ::testing::Test {
 protected:
  InstallFormTest() {
    TSetupState& s = qz::Setup();
    s.Info = TSetupInfo{};
    s.Info.Header.ProductName.Assign("QzTest");
    s.AppDir = scratch_ / "app";
    s.IconsToCreate = false;
    s.IsAdministrator = true;
  }
  test::SetupStateScope state_;
  ScratchDir scratch_{"form"};
  BoxRecorder boxes_;
};

TEST_F(InstallFormTest, GaugeCountsStoredSizesAndThousandPerIconAndStep) {
  struct Case {
    std::vector<TFileItem> files;
    int icons, inis, regs;
    std::int32_t maximum;
  } cases[] = {
      {{}, 0, 0, 0, 0},
      {{File(10), File(20)}, 0, 0, 0, 30},
      {{File(5)}, 3, 7, 2, 5 + 3000 + 1000 + 1000},
      {{File(0xFFFFFFF0u), File(0x20)}, 0, 0, 1, 0x10 + 1000},  // wraps as 32 bits do
  };
  for (const Case& c : cases) {
    TInfoHeader& header = qz::Setup().Info.Header;
    qz::Setup().Info.FileItems = c.files;
    header.IconItemCount = c.icons;
    header.IniItemCount = c.inis;
    header.RegItemCount = c.regs;
    EXPECT_EQ(TInstallForm::GaugeMaximum(), c.maximum);
  }
  qz::Setup().Info.FileItems = {File(4000)};
  qz::Setup().Info.Header.IconItemCount = 1;
  qz::Setup().Info.Header.RegItemCount = 0;
  TInstallForm form;
  EXPECT_EQ(form.ProgressGauge->MaxValue(), 5000);
  EXPECT_EQ(form.ProgressGauge->Progress(), 0);
  form.AddProgress(1000);
  EXPECT_EQ(form.ProgressGauge->Progress(), 1000);
  EXPECT_EQ(form.UndoLog().AppTitle(), "QzTest");
  EXPECT_TRUE(form.UndoLog().AdminInstall());

  // Beyond 2 GB the sum wraps below zero: the gauge counts up to its
  // largest value and stays there.
  qz::Setup().Info.FileItems = {File(0x7FFFFFF0), File(0x20)};
  qz::Setup().Info.Header.IconItemCount = 0;
  TInstallForm large;
  EXPECT_EQ(large.ProgressGauge->MaxValue(), 0x7FFFFFFF);
  large.AddProgress(0x7FFFFFF0);
  large.AddProgress(0x20);
  EXPECT_EQ(large.ProgressGauge->Progress(), 0x7FFFFFFF);
  large.AddProgress(1000);
  EXPECT_EQ(large.ProgressGauge->Progress(), 0x7FFFFFFF);
}

// Cancel asks the exit question; Yes takes effect at the next cancel check
// (the window stays), No changes nothing.  A finished window just closes.
TEST_F(InstallFormTest, CancelQuestionAndCheck) {
  TInstallForm form;
  form.Show();
  EXPECT_EQ(form.caption, "安装");
  EXPECT_EQ(form.CancelButton->Text(), "取消");

  boxes_.answers = {IDNO};
  form.Close();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, kExitQuestion);
  EXPECT_FALSE(form.CancelRequested);
  EXPECT_NO_THROW(form.CheckForCancel());

  boxes_.answers = {IDYES};
  form.CancelButton->Click();
  EXPECT_TRUE(form.CancelRequested);
  EXPECT_TRUE(form.Visible()) << "the window stays until the run is rolled back";
  EXPECT_THROW(form.CheckForCancel(), SilentAbort);

  form.Finished = true;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(boxes_.boxes.size(), 2u) << "no question once finished";
}

// A close request that arrives while messages are let through (here a
// posted WM_CLOSE) is acted on in the same cancel check.
TEST_F(InstallFormTest, CloseArrivingDuringTheCheckCancels) {
  TInstallForm form;
  form.Show();
  boxes_.answers = {IDYES};
  PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_THROW(form.CheckForCancel(), SilentAbort);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

// The rollback's boxes stand on their own; the exception box belongs to
// the application like every other box of the run.
TEST_F(InstallFormTest, TheRollbackBoxesHaveNoOwner) {
  TInstallForm form;
  form.ShowPlainMessage("x", "反安装", MB_OK | MB_ICONHAND);
  form.ShowException("y");
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].owner, nullptr);
  EXPECT_EQ(boxes_.boxes[0].caption, "反安装");
  EXPECT_EQ(boxes_.boxes[1].owner, Application::Get().Handle());
}

TEST_F(InstallFormTest, RunShowsStatusAndEndsFinishedOrTerminated) {
  {
    TInstallForm form;
    form.Show();
    form.RunInstallation();
    EXPECT_TRUE(form.Finished);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.StatusLabel->Text(), "正在文件解压...");
    EXPECT_EQ(form.FilenameLabel->Text(), "");
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_TRUE(test::DirThere(qz::Setup().AppDir));
  }
  RemoveDirectoryA(qz::Setup().AppDir.c_str());
  {
    TInstallForm form;
    form.Show();
    form.CancelRequested = true;
    form.RunInstallation();
    EXPECT_FALSE(form.Finished);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_FALSE(test::DirThere(qz::Setup().AppDir)) << "rolled back";
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the application is asked to end";
  }
}

// Closes the disk prompt as soon as it is up: a thread timer, since the
// prompt runs its own modal loop inside the run.
void CALLBACK CloseDiskPrompt(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND prompt = FindWindowA("TNewDiskForm", nullptr); prompt && IsWindowVisible(prompt)) {
    KillTimer(nullptr, timer);
    PostMessageA(prompt, WM_CLOSE, 0, 0);
  }
}

// Leaving setup at the disk prompt is the user's cancel: the run is rolled
// back and ends as cancelled, not as failed.
TEST_F(InstallFormTest, LeavingAtTheDiskPromptEndsTheRunAsCancelled) {
  ScratchDir src("formsrc");
  std::string noise(90000, '\0');
  unsigned x = 3;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  test::SetupData::OnDisks(src.Path(), test::Layout::kSiblings, 60000,
                           {{"{app}\\a.bin", noise}, {"{app}\\b.bin", noise}});
  ASSERT_TRUE(DeleteFileA((src / "DISK2\\SETUP.2").c_str()));
  qz::Setup().Outcome = TRunOutcome::kInstalled;

  TInstallForm form;
  form.Show();
  boxes_.answers = {IDYES};  // the exit question of the prompt
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseDiskPrompt);
  form.RunInstallation();
  KillTimer(nullptr, timer);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, kExitQuestion);
  EXPECT_TRUE(form.CancelRequested);
  EXPECT_EQ(qz::Setup().Outcome, TRunOutcome::kCancelled);
  EXPECT_FALSE(test::DirThere(qz::Setup().AppDir)) << "rolled back";
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
}  // namespace qz
