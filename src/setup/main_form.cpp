/*
 * Paints the full-screen background and carries the setup flow's messages. The first activation
 * sends WM_NEXTSTAGE, which WndProc turns into a call to AdvanceSetupFlow; close requests are
 * decided by SetupFlowCloseQuery. Created builds the gradient palette that Paint selects, and
 * hooks the application's window so that the owned child forms are hidden when it is minimised and
 * shown again when it is restored. Those callbacks hold a pointer to the form, so the destructor
 * has to detach them.
 */
#include "setup/main_form.h"

#include <cstring>
#include <vector>

#include "core/gradient.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/canvas.h"
#include "forms/display_message.h"
#include "setup/child_form.h"
#include "setup/setup_flow.h"

namespace qz {

bool FlowStarted = false;

namespace {

// The title never grows beyond "安装" + a 63-byte product name.
constexpr std::size_t kMaxTitleLength = 67;

// Collects the matches in a separate list, so callers change visibility without walking
// TSetupChildForm::All() at the same time. Forms that have no window yet are skipped before their
// handle is used.
std::vector<TSetupChildForm*> OwnedChildForms(HWND owner) {
  std::vector<TSetupChildForm*> forms;
  for (TSetupChildForm* child : TSetupChildForm::All()) {
    if (child->HandleAllocated() && GetWindow(child->Handle(), GW_OWNER) == owner) {
      forms.push_back(child);
    }
  }
  return forms;
}

struct FirstOwned {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindFirstOwned(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<FirstOwned*>(lParam);
  if (GetWindow(hwnd, GW_OWNER) == search->owner) {
    // FALSE ends the enumeration at the first match; with no match, found keeps the null it was
    // given by the caller.
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

TMainForm::TMainForm() : Form("TMainForm") {
  color = clNavy;
  font = FontSpec{};  // 宋体, 12 pixels, GB2312
  borderStyle = BorderStyle::Sizeable;
  left = 0;
  top = 0;
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
  maximized = true;
  caption = "安装 - " + Setup().Info.Header.ProductName.Str();
}

TMainForm::~TMainForm() {
  // FormDestroy; the wizard goes before the window that owns it.
  EndSetupFlow();
  // Zero means that Created never installed the hook. The hook and both callbacks capture this, so
  // none may remain once the form is gone.
  if (hookId_ != 0) {
    Application::Get().UnhookMainWindow(hookId_);
  }
  Application::Get().onActivate = nullptr;
  Application::Get().onRestore = nullptr;
}

void TMainForm::CreateParams(FormParams& params) {
  Form::CreateParams(params);
  params.style |= WS_CLIPCHILDREN;
}

void TMainForm::Created() {
  HMENU menu = GetSystemMenu(Handle(), FALSE);
  AppendMenuA(menu, MF_SEPARATOR, kSysMenuSeparatorId, nullptr);
  AppendMenuA(menu, MF_STRING, kSysMenuAboutId, "&A关于安装程序...");

  const TInfoHeader& header = Setup().Info.Header;
  if (!header.HasOption(hoSolidBackground)) {
    const COLORREF rgb = ColorToRGB(static_cast<Color>(header.BackgroundColor));
    // LOGPALETTE already contains one PALETTEENTRY, hence the minus one in the size.
    std::vector<unsigned char> buffer(sizeof(LOGPALETTE) +
                                      sizeof(PALETTEENTRY) * (kGradientPaletteEntries - 1));
    auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = kGradientPaletteEntries;
    for (int i = 0; i < kGradientPaletteEntries; ++i) {
      const std::uint32_t c = ScaleColor(rgb, GradientFactor(i));
      palette->palPalEntry[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
    }
    BackPalette.Reset(CreatePalette(palette));
  }

  Application& app = Application::Get();
  // Repainting on activation makes Paint select the palette again, since another program may have
  // changed the display's colours meanwhile. Without a palette there is nothing to renew.
  app.onActivate = [this] {
    if (BackPalette) {
      InvalidateRect(Handle(), nullptr, FALSE);
    }
  };
  hookId_ = app.HookMainWindow([this](UINT msg, WPARAM, LPARAM) {
    // This message also arrives for plain moves and size changes; SyncWindowState sorts out those
    // that change the minimised state.
    if (msg == WM_WINDOWPOSCHANGED) {
      SyncWindowState();
    }
    return false;  // never consumed
  });
  app.onRestore = [this] { RestoreOwnedWindows(); };
}

void TMainForm::Paint(Canvas& canvas) {
  const TInfoHeader& header = Setup().Info.Header;
  if (BackPalette) {
    canvas.SelectPalette(BackPalette.Get());
  }
  RECT client;
  GetClientRect(Handle(), &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  if (header.HasOption(hoSolidBackground)) {
    canvas.SetBrushColor(static_cast<Color>(header.BackgroundColor));
    canvas.FillRect(client);
  } else {
    const COLORREF rgb = ColorToRGB(static_cast<Color>(header.BackgroundColor));
    for (int i = 0; i < kGradientBands; ++i) {
      // Palette-relative: on palette displays the nearest entry of the
      // selected palette is used.
      canvas.SetBrushColor(ScaleColor(rgb, GradientFactor(i)) | 0x02000000u);
      // Each band ends at the edge where the next one starts, so rounding in BandEdge leaves no
      // gap or overlap between them.
      const RECT band{0, BandEdge(h, i), w, BandEdge(h, i + 1)};
      canvas.FillRect(band);
    }
  }

  canvas.SetTransparentText(true);
  canvas.SetTextAlign(TA_LEFT | TA_TOP);
  FontSpec titleFont{"Arial", 0, 29, true, true, DEFAULT_CHARSET, clBlack};
  canvas.SetFont(titleFont);
  std::string title = "安装" + header.ProductName.Str();
  if (title.size() > kMaxTitleLength) {
    title.resize(kMaxTitleLength);
  }
  // The black copy is drawn first, 4 pixels right of and below the white one, and so becomes its
  // shadow. The footer does the same with an offset of 1 pixel.
  canvas.SetTextColor(clBlack);
  canvas.TextOut(12, 12, title);
  canvas.SetTextColor(clWhite);
  canvas.TextOut(8, 8, title);

  // With this alignment the coordinates name the lower right corner of the text, so the footer
  // stays 16 pixels from the window's edges whatever its length.
  canvas.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  FontSpec footerFont{"Arial", 0, 11, false, false, DEFAULT_CHARSET, clBlack};
  canvas.SetFont(footerFont);
  const std::string footer = header.FooterText.Str();
  canvas.SetTextColor(clBlack);
  canvas.TextOut(w - 15, h - 15, footer);
  canvas.SetTextColor(clWhite);
  canvas.TextOut(w - 16, h - 16, footer);
}

void TMainForm::Resized() {
  // Band heights and the footer position depend on the client size, so the whole area is redrawn,
  // not just the newly exposed part.
  InvalidateRect(Handle(), nullptr, FALSE);
}

void TMainForm::Activated() {
  if (!FlowStarted) {
    FlowStage = 0;
    // SendMessageA returns only when WndProc has handled the message, so the first
    // AdvanceSetupFlow call is over before the next line.
    SendMessageA(Handle(), WM_NEXTSTAGE, 0, 0);
    FlowStarted = true;
  }
}

void TMainForm::KeyDown(WORD& key) {
  // A user who clicks the background and types gets the wizard or the
  // progress window back in front.
  key = 0;
  FirstOwned search{Handle(), nullptr};
  EnumWindows(&FindFirstOwned, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr) {
    BringWindowToTop(search.found);
  }
}

bool TMainForm::CloseQuery() {
  return SetupFlowCloseQuery(*this);
}

void TMainForm::OnClose(CloseAction& action) {
  (void)action;
  // The action is left as the caller set it; only the acceptance is recorded for code outside the
  // form.
  CloseAccepted = true;
}

void TMainForm::NextStage() {
  AdvanceSetupFlow(*this);
}

void TMainForm::SyncWindowState() {
  const bool iconic = IsIconic(Application::Get().Handle()) != FALSE;
  // Without this test every move of the application's window would set the children's visibility
  // again.
  if (iconic == AppIconic) {
    return;
  }
  AppIconic = iconic;
  // Minimising gives show = false and hides every owned form. On the way back a form reappears
  // only if this window is visible and the form's KeepHidden is not set.
  const bool show = !iconic && Visible();
  for (TSetupChildForm* child : OwnedChildForms(Handle())) {
    child->SetVisible(show && !child->KeepHidden);
  }
}

void TMainForm::RestoreOwnedWindows() {
  // Clearing the flag here means that a later SyncWindowState finds no change and does not repeat
  // the work.
  AppIconic = false;
  for (TSetupChildForm* child : OwnedChildForms(Handle())) {
    child->SetVisible(!child->KeepHidden);
  }
}

void TMainForm::ShowAbout() {
  DisplayMessageFmt("", {"1.09a"}, "关于安装程序", mkInfo, 0);
}

LRESULT TMainForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 0;  // the paint handler covers the whole client area
    case WM_GETDLGCODE:
      return DLGC_WANTTAB;  // Tab reaches the key handler like any other key
    case WM_SYSCOMMAND:
      // While run items are being started the command is not answered here and goes on to the
      // default handling.
      if (wParam == kSysMenuAboutId && !RunningPrograms) {
        ShowAbout();
        return 0;
      }
      break;
    case WM_NEXTSTAGE:
      NextStage();
      return 0;
    default:
      break;
  }
  return Form::WndProc(msg, wParam, lParam);
}

}  // namespace qz
