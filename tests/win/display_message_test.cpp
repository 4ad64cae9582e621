// The message boxes of the dialogs, with the application's message-box
// service replaced so the test can answer them and look at the windows
// while a box is up.
#include "forms/display_message.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/form.h"

namespace qz {
namespace {

// Checks the message box helpers with a lambda standing in for the application's message-box
// service. Each call that reaches the lambda adds a Box to boxes_, holding the arguments and the
// state of the windows in forms_ at that moment, and gets answer_ back as the user's choice. The
// tests set up forms and answer_ first, make the call, then compare the recorded state with the
// state after the call has returned.
bool Topmost(HWND hwnd) {
  return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

class TestForm : public Form {
 public:
  TestForm() : Form("TQzTestForm") {
    borderStyle = BorderStyle::Dialog;
    left = 10;
    top = 10;
    width = 200;
    height = 100;
  }
};

// One entry per call of the replaced service. enabled[i] and topmost[i] belong to forms_[i], so
// their order is the order of the AddForm calls; both stay empty in a test without forms.
struct Box {
  std::string text, caption;
  UINT flags;
  // Window states seen while the box was up.
  std::vector<bool> enabled, topmost;
};

class DisplayMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::Get().SetMessageBoxService(
        [this](HWND, const std::string& text, const std::string& caption, UINT flags) {
          Box box{text, caption, flags, {}, {}};
          for (auto& form : forms_) {
            box.enabled.push_back(IsWindowEnabled(form->Handle()) != FALSE);
            box.topmost.push_back(Topmost(form->Handle()));
          }
          boxes_.push_back(box);
          return answer_;
        });
  }
  void TearDown() override {
    // The service lambda captured this fixture, and the application object outlives the test, so
    // the lambda has to go before the fixture is destroyed.
    Application::Get().SetMessageBoxService(nullptr);
    forms_.clear();
  }
  TestForm& AddForm(bool visible, bool stayOnTop) {
    // The forms are held by pointer so that a returned reference stays valid when a later AddForm
    // makes the vector grow; one test keeps four of them.
    forms_.push_back(std::make_unique<TestForm>());
    TestForm& form = *forms_.back();
    form.stayOnTop = stayOnTop;
    // The handle is requested after stayOnTop is set, and for hidden forms too: a form that is not
    // shown still needs a window whose style can be read.
    form.Handle();
    if (visible) {
      ShowWindow(form.Handle(), SW_SHOWNOACTIVATE);
    }
    return form;
  }

  std::vector<std::unique_ptr<TestForm>> forms_;
  std::vector<Box> boxes_;
  int answer_ = IDOK;
};

TEST_F(DisplayMessageTest, CaptionAndIconByKind) {
  struct Case {
    TMessageKind kind;
    const char* caption;
    UINT icon;
  };
  const Case cases[] = {
      {mkInfo, "Information", MB_ICONINFORMATION},
      {mkQuestion, "Confirm", MB_ICONQUESTION},
      {mkError, "Error", MB_ICONEXCLAMATION},
      {mkFatal, "Error", MB_ICONHAND},
  };
  for (const auto& c : cases) {
    DisplayMessage("text", "", c.kind, MB_YESNO);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back().caption, c.caption);
    // The caller's buttons and the icon of the kind share one flag word: for mkFatal, 0x04 | 0x10
    // = 0x14. mkError and mkFatal share a caption and differ only in the icon.
    EXPECT_EQ(boxes_.back().flags, static_cast<UINT>(MB_YESNO) | c.icon);
  }
  DisplayMessage("text", "退出安装", mkError, 0);
  EXPECT_EQ(boxes_.back().caption, "退出安装");
  // A caller's icon flag is combined, not replaced.
  DisplayMessage("text", "", mkQuestion, MB_ICONHAND);
  // 0x10 | 0x20 is 0x30, the same value as MB_ICONEXCLAMATION, so neither of the two icons can be
  // told from the result.
  EXPECT_EQ(boxes_.back().flags, static_cast<UINT>(MB_ICONHAND | MB_ICONQUESTION));
}

TEST_F(DisplayMessageTest, FormsAreDisabledAndLoweredOnlyWhileTheBoxIsUp) {
  TestForm& onTop1 = AddForm(true, true);
  TestForm& onTop2 = AddForm(true, true);
  TestForm& hiddenOnTop = AddForm(false, true);
  TestForm& disabledBefore = AddForm(true, false);
  // Disabled before the call, so the last check can tell restoring the earlier state from simply
  // enabling every form.
  EnableWindow(disabledBefore.Handle(), FALSE);
  ASSERT_TRUE(Topmost(onTop1.Handle()));
  ASSERT_TRUE(Topmost(hiddenOnTop.Handle()));

  EXPECT_EQ(DisplayMessage("x", "", mkInfo, MB_OK), IDOK);

  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].enabled, (std::vector<bool>{false, false, false, false}));
  // Both visible stay-on-top forms lowered, the hidden one left alone.
  EXPECT_EQ(boxes_[0].topmost, (std::vector<bool>{false, false, true, false}));

  EXPECT_TRUE(Topmost(onTop1.Handle()));
  EXPECT_TRUE(Topmost(onTop2.Handle()));
  EXPECT_TRUE(Topmost(hiddenOnTop.Handle()));
  EXPECT_TRUE(IsWindowEnabled(onTop1.Handle()));
  EXPECT_TRUE(IsWindowEnabled(hiddenOnTop.Handle()));
  EXPECT_FALSE(IsWindowEnabled(disabledBefore.Handle()));  // someone else's state is kept
}

TEST_F(DisplayMessageTest, FocusReturnsToTheControlThatHadIt) {
  TestForm& form = AddForm(true, false);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20,
                              form.Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  SetForegroundWindow(form.Handle());
  SetFocus(edit);
  // Without this the final check would prove nothing, because the edit might never have had the
  // focus.
  ASSERT_EQ(GetFocus(), edit);
  DisplayMessage("x", "", mkInfo, MB_OK);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(DisplayMessageTest, FormattedTextAndTheExitQuestion) {
  DisplayMessageFmt("不能运行可执行文件:\r\n%s\r\n\r\nError #%d: %s", {"a.exe ", 2, "x"}, "",
                    mkFatal, 0);
  EXPECT_EQ(boxes_.back().text, "不能运行可执行文件:\r\na.exe \r\n\r\nError #2: x");

  answer_ = IDNO;
  EXPECT_FALSE(ConfirmExitSetup());
  answer_ = IDYES;
  EXPECT_TRUE(ConfirmExitSetup());
  EXPECT_EQ(boxes_.back().caption, "退出安装");
  // With MB_YESNO the second button is No, so pressing Enter at once does not leave the setup.
  EXPECT_EQ(boxes_.back().flags, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION));
  EXPECT_EQ(boxes_.back().text,
            "安装尚未完成. 如果你现在退出, 程序将不会被安装.\r\n\r\n"
            "你可以在其他时候再次运行安装程序以完成安装.\r\n\r\n退出安装?");
}

TEST(ResourceStringTest, DefaultCaptionsAreInTheStringTable) {
  EXPECT_EQ(LoadResourceString(kResInformation), "Information");
  EXPECT_EQ(LoadResourceString(kResConfirm), "Confirm");
  EXPECT_EQ(LoadResourceString(kResError), "Error");
  EXPECT_EQ(LoadResourceString(kResWarning), "Warning");
  EXPECT_EQ(LoadResourceString(1), "");
}

}  // namespace
}  // namespace qz
