// The background window and its child forms, driven in-process.
#include "setup/main_form.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/gradient.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "setup/child_form.h"

namespace qz {
namespace {

// A child form with a fixed dialog layout. Its Activated() override only counts, so a test can
// tell one activation from several.
class ChildForm : public TSetupChildForm {
 public:
  ChildForm() : TSetupChildForm("TQzChildForm") {
    borderStyle = BorderStyle::Dialog;
    left = 100;
    top = 100;
    width = 300;
    height = 200;
  }
  int activations = 0;

 protected:
  void Activated() override { ++activations; }
};

class MainFormTest : public ::testing::Test {
 protected:
  // Starts each test from a default setup state. The header values have to be in place before
  // MakeMain() builds the form, so a test that wants other values changes them first.
  void SetUp() override {
    qz::Setup() = TSetupState{};
    qz::Setup().Info.Header.ProductName.Assign("\xB2\xE2\xCA\xD4");  // "测试"
    // The colour is in COLORREF order, 0x00BBGGRR: 0xFF0000 has blue 255 and red and green 0,
    // which the palette test relies on.
    qz::Setup().Info.Header.BackgroundColor = 0xFF0000;              // blue
    FlowStarted = true;  // the flow itself is not under test here
    // Boxes are answered, never shown.
    Application::Get().SetMessageBoxService(
        [this](HWND, const std::string& text, const std::string& caption, UINT flags) {
          boxes_.push_back({text, caption, flags});
          return answer_;
        });
  }
  void TearDown() override {
    // Children go first: their windows are owned by the main form's window, and Windows destroys
    // owned windows together with their owner.
    children_.clear();
    main_.reset();
    // The installed lambda captures this fixture, so it must not stay with the application after
    // the test.
    Application::Get().SetMessageBoxService(nullptr);
    Application::Get().SetMainForm(nullptr);
  }
  // Registers the form with the application before showing it, then pumps the queue so that posted
  // messages are handled before the test looks at the window.
  TMainForm& MakeMain() {
    main_ = std::make_unique<TMainForm>();
    Application::Get().SetMainForm(main_.get());
    main_->Show();
    Application::Get().ProcessMessages();
    return *main_;
  }
  // The returned reference stays good when later calls grow `children_`, because the vector moves
  // only the pointers and not the forms. The tests call MakeMain() first, as the child is expected
  // to have the main form as its owner.
  ChildForm& MakeChild() {
    children_.push_back(std::make_unique<ChildForm>());
    children_.back()->Show();
    Application::Get().ProcessMessages();
    return *children_.back();
  }

  struct Box {
    std::string text, caption;
    UINT flags;
  };
  std::vector<Box> boxes_;
  // What each box returns. IDNO means that an exit question is declined unless a test chooses
  // otherwise.
  int answer_ = IDNO;
  std::unique_ptr<TMainForm> main_;
  std::vector<std::unique_ptr<ChildForm>> children_;
};

TEST_F(MainFormTest, CaptionSystemMenuAndPalette) {
  TMainForm& form = MakeMain();
  char caption[128] = {};
  GetWindowTextA(form.Handle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "安装 - \xB2\xE2\xCA\xD4");
  EXPECT_TRUE(IsZoomed(form.Handle()));

  HMENU menu = GetSystemMenu(form.Handle(), FALSE);
  const int count = GetMenuItemCount(menu);
  // The entries are looked up by position from the end, so fewer than two would give a negative
  // position below.
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 2), kSysMenuSeparatorId);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), kSysMenuAboutId);
  char item[64] = {};
  GetMenuStringA(menu, kSysMenuAboutId, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "&A关于安装程序...");

  ASSERT_NE(form.GetPalette(), nullptr);
  PALETTEENTRY entries[kGradientPaletteEntries] = {};
  ASSERT_EQ(GetPaletteEntries(form.GetPalette(), 0, kGradientPaletteEntries, entries),
            static_cast<UINT>(kGradientPaletteEntries));
  // The checked entries fit 255 - 4 * i: entry 1 is 251, entry 62 is 255 - 248 = 7 and entry 63 is
  // 255 - 252 = 3.
  EXPECT_EQ(entries[0].peBlue, 255);
  EXPECT_EQ(entries[1].peBlue, 251);
  EXPECT_EQ(entries[62].peBlue, 7);
  EXPECT_EQ(entries[63].peBlue, 3);
  // Both are unsigned bytes, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(entries[10].peRed + entries[10].peGreen, 0);
  EXPECT_EQ(SendMessageA(form.Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTTAB);
}

TEST_F(MainFormTest, SolidBackgroundHasNoPaletteAndSystemColoursAreResolved) {
  qz::Setup().Info.Header.SetOption(hoSolidBackground, true);
  EXPECT_EQ(MakeMain().GetPalette(), nullptr);
  // Destroys the first form before the next MakeMain(), which would otherwise construct the second
  // one while the first still exists.
  main_.reset();

  qz::Setup().Info.Header.SetOption(hoSolidBackground, false);
  // The high bit marks a system colour and the low bits hold its index. The first palette entry
  // must be the colour GetSysColor() gives for that index, not the raw number.
  qz::Setup().Info.Header.BackgroundColor = static_cast<std::int32_t>(0x80000000u | COLOR_BTNFACE);
  TMainForm& form = MakeMain();
  PALETTEENTRY first{};
  GetPaletteEntries(form.GetPalette(), 0, 1, &first);
  EXPECT_EQ(RGB(first.peRed, first.peGreen, first.peBlue), GetSysColor(COLOR_BTNFACE));
}

TEST_F(MainFormTest, AboutBoxUnlessProgramsAreRunning) {
  TMainForm& form = MakeMain();
  // SendMessageA returns only after the form has handled the command, so the box is already
  // recorded on the next line.
  SendMessageA(form.Handle(), WM_SYSCOMMAND, kSysMenuAboutId, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "");
  EXPECT_EQ(boxes_[0].caption, "关于安装程序");
  EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_ICONINFORMATION));

  form.RunningPrograms = true;
  SendMessageA(form.Handle(), WM_SYSCOMMAND, kSysMenuAboutId, 0);
  // Still the one box from before: the second command showed nothing.
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(MainFormTest, CloseAsksBeforeTheInstallationAndNotAfter) {
  TMainForm& form = MakeMain();
  form.FlowStage = 1;
  answer_ = IDNO;
  // Answering No leaves the form open. The count of 1 is the base for the later steps, where
  // another question would make it 2.
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "退出安装");
  EXPECT_FALSE(form.CloseAccepted);
  EXPECT_TRUE(form.Visible());

  form.RunningPrograms = true;  // refused without a question
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(boxes_.size(), 1u);
  // Cleared again so that the last close depends on FlowStage alone.
  form.RunningPrograms = false;

  form.FlowStage = 3;  // after the installation: no question
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(form.CloseAccepted);
  // Closing the main form ends the application's message loop.
  MSG msg;
  bool quit = false;
  // Empties the queue instead of stopping at WM_QUIT, which also keeps that message from ending a
  // later test's message loop on this thread.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    quit = quit || msg.message == WM_QUIT;
  }
  EXPECT_TRUE(quit);
}

TEST_F(MainFormTest, ChildFormsFollowTheApplication) {
  TMainForm& form = MakeMain();
  ChildForm& shown = MakeChild();
  ChildForm& hidden = MakeChild();
  // Set after MakeChild() has already shown the form, so it is the restore below that puts the
  // flag to the test.
  hidden.KeepHidden = true;
  EXPECT_EQ(GetWindow(shown.Handle(), GW_OWNER), form.Handle());
  EXPECT_EQ(shown.GetPalette(), form.GetPalette());

  Application::Get().Minimize();
  Application::Get().ProcessMessages();
  EXPECT_TRUE(form.AppIconic);
  EXPECT_FALSE(IsWindowVisible(shown.Handle()));
  EXPECT_FALSE(IsWindowVisible(hidden.Handle()));

  Application::Get().Restore();
  Application::Get().ProcessMessages();
  EXPECT_FALSE(form.AppIconic);
  EXPECT_TRUE(IsWindowVisible(shown.Handle()));
  EXPECT_FALSE(IsWindowVisible(hidden.Handle()));  // KeepHidden holds
}

TEST_F(MainFormTest, AnyKeyOnTheBackgroundActivatesTheChildAndNothingElse) {
  TMainForm& form = MakeMain();
  ChildForm& child = MakeChild();
  EXPECT_EQ(SendMessageA(form.Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTTAB);
  constexpr LPARAM kAltHeld = LPARAM{1} << 29;  // the context code of the key message
  struct Case {
    const char* name;
    UINT message;
    WPARAM key;
    LPARAM data;
  };
  // F10 arrives as a system key even without Alt, so its data lacks the context bit. The low word
  // of 1 is the repeat count.
  const Case cases[] = {
      {"plain key", WM_KEYDOWN, 'A', 1},
      {"Tab", WM_KEYDOWN, VK_TAB, 1},
      {"F10", WM_SYSKEYDOWN, VK_F10, 1},
      {"Alt", WM_SYSKEYDOWN, VK_MENU, 1 | kAltHeld},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 | kAltHeld},
  };
  for (const Case& c : cases) {
    // The activation is checked as it happens, before the queue is pumped:
    // under Wine the X server's focus events for earlier activations come
    // in later and may leave no window active, whatever the form did.
    SetActiveWindow(form.Handle());
    ASSERT_EQ(GetActiveWindow(), form.Handle()) << c.name;
    // Showing the child and the earlier cases may have counted activations; from here only this
    // key counts.
    child.activations = 0;
    SendMessageA(form.Handle(), c.message, c.key, c.data);
    EXPECT_EQ(GetActiveWindow(), child.Handle()) << c.name;
    EXPECT_EQ(child.activations, 1) << c.name;
    Application::Get().ProcessMessages();
    // Checked after pumping, so a close that Alt+F4 had left in the queue would have brought up
    // its question by now.
    EXPECT_TRUE(boxes_.empty()) << c.name << ": no exit question";
    EXPECT_TRUE(IsWindowVisible(form.Handle())) << c.name;
  }
}

}  // namespace
}  // namespace qz
