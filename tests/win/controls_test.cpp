// The standard controls on a form: places, pages, the dialog keyboard, the
// gauge's pixels, the path label, the setup program's pictures.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/gauge.h"
#include "forms/path_label.h"
#include "forms/std_controls.h"

namespace qz {
namespace {

class TestForm : public Form {
 public:
  TestForm() : Form("TQzControlsTestForm") {
    borderStyle = BorderStyle::Dialog;
    SetClientSize(257, 233);
  }
};

// Where a control's window lies in the form's client area.
RECT PlaceInForm(const Control& control, Form& form) {
  RECT r;
  GetWindowRect(control.Handle(), &r);
  MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The form shown and active, its messages handled.
void ShowAndSettle(Form& form) {
  form.Show();
  SetForegroundWindow(form.Handle());
  Application::Get().ProcessMessages();
}

void PressKey(HWND target, WPARAM key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 0xC0000001);
  Application::Get().ProcessMessages();
}

TEST(ControlsTest, PlacesAreClientPixelsOfTheParent) {
  TestForm form;
  auto* edit = new TEdit(&form, 8, 40, 241, 20);
  auto* book = new TNotebook(&form, 128, 0, 120, 200, 2);
  auto* inner = new TLabel(book->Page(0), 8, 8, 100, 13, "x");
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 257);
  EXPECT_EQ(client.bottom, 233);
  struct Case {
    Control* control;
    RECT expected;
  };
  const Case cases[] = {
      {edit, RECT{8, 40, 249, 60}},
      {inner, RECT{136, 8, 236, 21}},
  };
  for (const Case& c : cases) {
    const RECT r = PlaceInForm(*c.control, form);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

// Each window knows its control while it lives, own class and subclassed
// system control alike; a window the system destroyed (with its parent) is
// no control's any more, and a window that is no control's never was.
TEST(ControlsTest, WindowsFindTheirControlsWhileTheyLive) {
  TestForm form;
  auto* label = new TLabel(&form, 8, 8, 100, 13, "label");
  auto* button = new TButton(&form, 8, 30, 75, 23, "button");
  const HWND labelWindow = label->Handle();
  const HWND buttonWindow = button->Handle();
  EXPECT_EQ(ControlFromHandle(labelWindow), label);
  EXPECT_EQ(ControlFromHandle(buttonWindow), button);
  EXPECT_EQ(ControlFromHandle(form.Handle()), nullptr);
  EXPECT_EQ(ControlFromHandle(GetDesktopWindow()), nullptr);
  EXPECT_EQ(ControlFromHandle(nullptr), nullptr);
  DestroyWindow(labelWindow);
  DestroyWindow(buttonWindow);
  EXPECT_EQ(ControlFromHandle(labelWindow), nullptr);
  EXPECT_EQ(ControlFromHandle(buttonWindow), nullptr);
}

// A caption shown at once is on the screen when the call returns, with
// nothing left for a later paint.
TEST(ControlsTest, CaptionShownAtOnceIsPaintedAtOnce) {
  TestForm form;
  auto* label = new TLabel(&form, 8, 8, 200, 16, "");
  ShowWindow(form.Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(form.Handle());
  // Pixels of the label that differ from its background.
  const auto inkPixels = [label] {
    HDC dc = GetDC(label->Handle());
    const COLORREF background = GetNearestColor(dc, ColorToRGB(label->BackColor()));
    int n = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 200; ++x) {
        n += GetPixel(dc, x, y) != background ? 1 : 0;
      }
    }
    ReleaseDC(label->Handle(), dc);
    return n;
  };
  EXPECT_EQ(inkPixels(), 0);
  label->ShowCaptionNow("WWWW MMMM");
  EXPECT_EQ(label->Text(), "WWWW MMMM");
  EXPECT_FALSE(GetUpdateRect(label->Handle(), nullptr, FALSE));
  EXPECT_GT(inkPixels(), 20);
  label->ShowCaptionNow("");
  EXPECT_EQ(inkPixels(), 0);
}

TEST(ControlsTest, NotebookShowsOnlyTheActivePageOfNestedPages) {
  TestForm form;
  auto* outer = new TNotebook(&form, 0, 0, 257, 200, 2);
  auto* inner = new TNotebook(outer->Page(0), 100, 0, 150, 200, 2);
  auto* onOuter1 = new TEdit(outer->Page(1), 8, 8, 50, 20);
  auto* onInner0 = new TEdit(inner->Page(0), 8, 8, 50, 20);
  auto* onInner1 = new TEdit(inner->Page(1), 8, 8, 50, 20);
  auto* hidden = new TCheckBox(inner->Page(0), 8, 40, 100, 17, "x");
  hidden->Hide();
  ShowAndSettle(form);
  struct Step {
    int outerPage, innerPage;
    bool outer1, inner0, inner1;
  };
  const Step steps[] = {
      {0, 0, false, true, false}, {0, 1, false, false, true}, {1, 1, true, false, false},
      {1, 0, true, false, false}, {0, 0, false, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.outerPage << "/" << s.innerPage);
    outer->SetPageIndex(s.outerPage);
    inner->SetPageIndex(s.innerPage);
    EXPECT_EQ(IsWindowVisible(onOuter1->Handle()) != 0, s.outer1);
    EXPECT_EQ(IsWindowVisible(onInner0->Handle()) != 0, s.inner0);
    EXPECT_EQ(IsWindowVisible(onInner1->Handle()) != 0, s.inner1);
    EXPECT_FALSE(IsWindowVisible(hidden->Handle()));  // hidden by itself
  }
}

TEST(ControlsTest, EnterAndEscClickTheDefaultAndCancelButtons) {
  TestForm form;
  auto* edit = new TEdit(&form, 8, 8, 100, 20);
  auto* memo = new TMemo(&form, 8, 40, 100, 60);
  auto* ok = new TButton(&form, 96, 201, 73, 23, "确认");
  auto* cancel = new TButton(&form, 176, 201, 73, 23, "取消");
  ok->SetDefault(true);
  cancel->SetCancel(true);
  std::string clicks;
  ok->onClick = [&clicks] { clicks += "ok "; };
  cancel->onClick = [&clicks] { clicks += "cancel "; };
  ShowAndSettle(form);
  struct Case {
    Control* focus;
    WPARAM key;
    const char* clicks;
  };
  const Case cases[] = {
      {edit, VK_RETURN, "ok "},
      {memo, VK_RETURN, "ok "},  // the memo leaves Enter to the dialog
      {edit, VK_ESCAPE, "cancel "},
      {cancel, VK_RETURN, "cancel "},  // Enter clicks the focused button
      {ok, VK_ESCAPE, "cancel "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.clicks);
    clicks.clear();
    c.focus->SetFocus();
    PressKey(c.focus->Handle(), c.key);
    EXPECT_EQ(clicks, c.clicks);
  }
  // A disabled default button is not clicked.
  clicks.clear();
  ok->SetEnabled(false);
  edit->SetFocus();
  PressKey(edit->Handle(), VK_RETURN);
  EXPECT_EQ(clicks, "");
}

TEST(ControlsTest, ModalResultOfAButtonEndsShowModal) {
  TestForm form;
  auto* ok = new TButton(&form, 96, 201, 73, 23, "确认");
  ok->modalResult = mrOk;
  ok->SetDefault(true);
  PostMessageA(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(ControlsTest, TabFollowsCreationOrderAndLabelAcceleratorsJump) {
  TestForm form;
  auto* label = new TLabel(&form, 8, 8, 100, 13, "路径(&P):");
  auto* first = new TEdit(&form, 8, 24, 100, 20);
  auto* second = new TEdit(&form, 8, 48, 100, 20);
  auto* button = new TButton(&form, 8, 80, 73, 23, "OK");
  label->SetFocusControl(second);
  ShowAndSettle(form);
  first->SetFocus();
  PressKey(first->Handle(), VK_TAB);
  EXPECT_TRUE(second->Focused());
  PressKey(second->Handle(), VK_TAB);
  EXPECT_TRUE(button->Focused());
  PressKey(button->Handle(), VK_TAB);
  EXPECT_TRUE(first->Focused());

  EXPECT_EQ(label->AccelChar(), 'P');
  PostMessageA(first->Handle(), WM_SYSCHAR, 'p', 1 << 29);
  Application::Get().ProcessMessages();
  EXPECT_TRUE(second->Focused());
}

TEST(ControlsTest, ListsRadiosAndChecks) {
  TestForm form;
  auto* list = new TListBox(&form, 8, 8, 100, 100, true);
  list->SetItemHeight(13);
  for (const char* item : {"附件", "Zeta", "alpha", "Beta"}) {
    list->Add(item);
  }
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->Item(0), "alpha");
  EXPECT_EQ(list->IndexOf("BETA"), 1);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0), 13);

  auto* combo = new TComboBox(&form, 8, 120, 100, 22);
  combo->Add("A:");
  combo->Add("C:");
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Item(1), "C:");

  auto* yes = new TRadioButton(&form, 120, 8, 100, 17, "是", true);
  auto* no = new TRadioButton(&form, 120, 32, 100, 17, "否");
  auto* check = new TCheckBox(&form, 120, 56, 100, 17, "显示", true);
  EXPECT_TRUE(yes->Checked());
  no->SetChecked(true);
  EXPECT_FALSE(yes->Checked());
  EXPECT_TRUE(no->Checked());
  ShowAndSettle(form);
  SendMessageA(yes->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(yes->Checked());
  EXPECT_FALSE(no->Checked());
  EXPECT_TRUE(check->Checked());
  SendMessageA(check->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(check->Checked());
}

// The gauge painted into a bitmap of its size.
class GaugePixels {
 public:
  explicit GaugePixels(TNewGauge& gauge) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_.Reset(CreateCompatibleBitmap(screen, gauge.Width(), gauge.Height()));
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_.Get());
    SendMessageA(gauge.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
  }
  ~GaugePixels() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

  // Writes the picture as a 24-bit BMP file (the documentation's
  // screenshot of the gauge).
  void Save(const std::string& path, int width, int height) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::string pixels(rowBytes * static_cast<DWORD>(height), '\0');
    GetDIBits(dc_, bitmap_.Get(), 0, static_cast<UINT>(height), &pixels[0], &info, DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fwrite(&file, sizeof file, 1, out);
      std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
      std::fwrite(pixels.data(), 1, pixels.size(), out);
      std::fclose(out);
    }
  }

 private:
  HDC dc_;
  BitmapHandle bitmap_;
  HGDIOBJ old_;
};

TEST(ControlsTest, GaugeBarAtZeroThirtySevenAndHundredPercent) {
  TestForm form;
  auto* gauge = new TNewGauge(&form, 8, 50, 297, 21);
  FontSpec font;  // the installation window's gauge font
  font.name = "MS Sans Serif";
  font.height = -11;
  font.bold = true;
  font.color = clBlack;
  gauge->SetFont(font);
  EXPECT_EQ(SendMessageA(gauge->Handle(), PBM_GETPOS, 0, 0), 0);
  struct Case {
    int progress;
    int bar;  // of the 293 inner pixels
  };
  const Case cases[] = {{0, 0}, {37, 108}, {100, 293}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    gauge->SetProgress(c.progress);
    EXPECT_EQ(SendMessageA(gauge->Handle(), PBM_GETPOS, 0, 0), c.progress);
    GaugePixels pixels(*gauge);
    // The sunken frame: shadow at the top left, highlight at the bottom right.
    EXPECT_EQ(pixels.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pixels.At(296, 20), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The top inner row holds no text: navy up to the bar's end, white after.
    if (c.bar > 0) {
      EXPECT_EQ(pixels.At(2, 2), RGB(0, 0, 128));
      EXPECT_EQ(pixels.At(2 + c.bar - 1, 2), RGB(0, 0, 128));
    }
    if (c.bar < 293) {
      EXPECT_EQ(pixels.At(2 + c.bar, 2), RGB(255, 255, 255));
      EXPECT_EQ(pixels.At(294, 2), RGB(255, 255, 255));
    }
    char dir[MAX_PATH];
    if (c.progress == 37 && GetEnvironmentVariableA("QZ_SCREENSHOT_DIR", dir, MAX_PATH) != 0) {
      pixels.Save(std::string(dir) + "\\gauge_37.bmp", gauge->Width(), gauge->Height());
    }
  }
}

// A step of the progress that changes neither the bar's length nor the
// percentage leaves nothing to paint; one that changes either invalidates.
TEST(ControlsTest, GaugeRepaintsOnlyWhenWhatItShowsChanges) {
  TestForm form;
  auto* gauge = new TNewGauge(&form, 8, 50, 297, 21);
  gauge->SetMaxValue(1000000);
  ShowWindow(form.Handle(), SW_SHOWNOACTIVATE);  // hidden windows collect no update region
  UpdateWindow(form.Handle());
  struct Case {
    const char* what;
    bool showText;
    std::int32_t progress;
    bool invalidated;
  };
  const Case cases[] = {
      {"below a pixel and a percent", true, 1000, false},
      {"the next percent", true, 10000, true},
      {"one more pixel, same percent", true, 13700, true},
      {"same pixel, same percent", true, 13701, false},
      {"the next percent without its text, same pixel", false, 15000, false},
      {"back to zero", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gauge->SetShowText(c.showText);
    ValidateRect(gauge->Handle(), nullptr);
    EXPECT_EQ(gauge->SetProgress(c.progress), c.invalidated);
    EXPECT_EQ(gauge->Progress(), c.progress);
    EXPECT_EQ(GetUpdateRect(gauge->Handle(), nullptr, FALSE) != FALSE, c.invalidated);
  }
}

// A progress shown at once is on the screen when the call returns, with
// nothing left for a later paint; one that changes nothing it shows paints
// nothing (a mark drawn over the gauge stays).
TEST(ControlsTest, GaugeProgressShownAtOnceIsPaintedAtOnce) {
  TestForm form;
  auto* gauge = new TNewGauge(&form, 8, 50, 297, 21);
  gauge->SetMaxValue(1000);
  ShowWindow(form.Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(form.Handle());
  const auto pixel = [gauge](int x, int y) {
    HDC dc = GetDC(gauge->Handle());
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(gauge->Handle(), dc);
    return colour;
  };
  const auto mark = [gauge] {
    HDC dc = GetDC(gauge->Handle());
    SetPixel(dc, 2, 2, RGB(255, 0, 0));
    ReleaseDC(gauge->Handle(), dc);
  };
  const COLORREF navy = RGB(0, 0, 128);
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF red = RGB(255, 0, 0);
  struct Case {
    const char* what;
    std::int32_t progress;
    COLORREF atStart;  // the first inner pixel, marked red before the call
    COLORREF atHalf;   // the pixel at half the bar
  };
  const Case cases[] = {
      {"half", 500, navy, navy},
      {"same pixel, same percent", 501, red, navy},
      {"back to zero", 0, white, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mark();
    gauge->ShowProgressNow(c.progress);
    EXPECT_EQ(gauge->Progress(), c.progress);
    EXPECT_FALSE(GetUpdateRect(gauge->Handle(), nullptr, FALSE));
    EXPECT_EQ(pixel(2, 2), c.atStart);
    EXPECT_EQ(pixel(2 + 145, 2), c.atHalf);
  }
}

TEST(ControlsTest, GaugeTextShowsInTheOppositeColours) {
  TestForm form;
  auto* gauge = new TNewGauge(&form, 8, 50, 297, 21);
  FontSpec font;
  font.name = "MS Sans Serif";
  font.height = -11;
  font.bold = true;
  font.color = clBlack;
  gauge->SetFont(font);
  auto countColour = [](const GaugePixels& pixels, int x0, int x1, COLORREF colour) {
    int n = 0;
    for (int y = 2; y < 19; ++y) {
      for (int x = x0; x < x1; ++x) {
        n += pixels.At(x, y) == colour ? 1 : 0;
      }
    }
    return n;
  };
  gauge->SetProgress(100);  // all bar: the text is white on navy
  {
    GaugePixels pixels(*gauge);
    EXPECT_GT(countColour(pixels, 120, 180, RGB(255, 255, 255)), 10);
  }
  gauge->SetProgress(0);  // no bar: the text is navy on white
  {
    GaugePixels pixels(*gauge);
    EXPECT_GT(countColour(pixels, 120, 180, RGB(0, 0, 128)), 10);
  }
  gauge->SetShowText(false);  // only the colour areas
  {
    GaugePixels pixels(*gauge);
    EXPECT_EQ(countColour(pixels, 2, 295, RGB(0, 0, 128)), 0);
  }
}

TEST(ControlsTest, PathLabelShortensToItsWidth) {
  TestForm form;
  const std::string path = "C:\\Program Files\\应用程序\\Data\\File.dat";
  auto* wide = new TNewPathLabel(&form, 8, 24, 297, 16, path);
  auto* narrow = new TNewPathLabel(&form, 8, 44, 120, 16, path);
  auto* tiny = new TNewPathLabel(&form, 8, 64, 10, 16, path);
  EXPECT_EQ(wide->ShownText(), path);
  const std::string shown = narrow->ShownText();
  EXPECT_EQ(shown.compare(0, 7, "C:\\...\\"), 0) << shown;
  EXPECT_EQ(shown.compare(shown.size() - 8, 8, "File.dat"), 0) << shown;
  EXPECT_EQ(tiny->ShownText(), "File.dat");
  EXPECT_EQ(narrow->Text(), path);  // the caption itself is kept
}

TEST(ControlsTest, SetupPicturesAreResources) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c : {Case{"WIZARDIMAGE", 90, 160}, Case{"DISKIMAGE", 48, 48}}) {
    SCOPED_TRACE(c.name);
    BitmapHandle bitmap = LoadResourceBitmap(c.name);
    ASSERT_TRUE(bitmap);
    const SIZE size = BitmapSize(bitmap.Get());
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);
  }
}

// The pixels of a bitmap as 32-bit colours, top-down.
std::vector<DWORD> PixelsOf(HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(width) * height);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(rows, height);
  return pixels;
}

// The pictures are run-length encoded in the program: the system loads them
// as the same pixels as their uncompressed copies.
TEST(ControlsTest, CompressedPicturesLoadAsDrawn) {
  struct Case {
    const char* name;
    const char* plain;
    int width, height;
  };
  for (const Case& c : {Case{"WIZARDIMAGE", "WIZARDIMAGE_PLAIN", 90, 160},
                        Case{"DISKIMAGE", "DISKIMAGE_PLAIN", 48, 48}}) {
    SCOPED_TRACE(c.name);
    BitmapHandle compressed = LoadResourceBitmap(c.name);
    BitmapHandle plain = LoadResourceBitmap(c.plain);
    ASSERT_TRUE(compressed);
    ASSERT_TRUE(plain);
    const std::vector<DWORD> expected = PixelsOf(plain.Get(), c.width, c.height);
    const std::vector<DWORD> loaded = PixelsOf(compressed.Get(), c.width, c.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      differing += (expected[i] & 0xFFFFFF) != (loaded[i] & 0xFFFFFF) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    // Not one colour: the picture is there, not an empty bitmap.
    EXPECT_NE(std::count(expected.begin(), expected.end(), expected[0]),
              static_cast<std::ptrdiff_t>(expected.size()));
  }
}

}  // namespace
}  // namespace qz
