/*
 * Shows message boxes through the application while its forms are disabled and lowered.
 * DisplayMessageFmt and ConfirmExitSetup both end in DisplayMessage, which picks icon and caption
 * by kind, holds a FormsQuietened guard and calls the application's MessageBox. The guard has to
 * live for the whole call, since its destructor undoes the changes.
 */
#include "forms/display_message.h"

#include <vector>

#include "forms/application.h"
#include "forms/form.h"

namespace qz {
namespace {

struct KindInfo {
  UINT icon;
  UINT caption;
};

KindInfo InfoOf(TMessageKind kind) {
  switch (kind) {
    case mkInfo:
      return {MB_ICONINFORMATION, kResInformation};
    case mkQuestion:
      return {MB_ICONQUESTION, kResConfirm};
    case mkError:
      return {MB_ICONEXCLAMATION, kResError};
    case mkFatal:
    default:
      return {MB_ICONHAND, kResError};
  }
}

constexpr UINT kLowerFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

// Disables and lowers the application's forms for its lifetime and puts
// back exactly what it changed, also when the box fails.
class FormsQuietened {
 public:
  // The focus is read before the loop, because disabling a form can take the focus from its
  // controls.
  FormsQuietened() : focus_(GetFocus()) {
    for (Form* form : Application::Get().Forms()) {
      if (!form->HandleAllocated()) {
        continue;
      }
      HWND hwnd = form->Handle();
      // A form already disabled is not recorded. A box opened while another is up therefore leaves
      // the forms disabled by the first one as they are.
      if (IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        disabled_.push_back(hwnd);
      }
      if (IsWindowVisible(hwnd) && form->stayOnTop) {
        // Stays above the ordinary windows, but no longer above the box.
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, kLowerFlags);
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, kLowerFlags);
        lowered_.push_back(hwnd);
      }
    }
  }
  ~FormsQuietened() {
    for (HWND hwnd : lowered_) {
      if (IsWindow(hwnd)) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kLowerFlags);
      }
    }
    // Forms are enabled before the focus goes back, as a disabled window cannot take it. IsWindow
    // skips windows destroyed while the box was up.
    for (HWND hwnd : disabled_) {
      if (IsWindow(hwnd)) {
        EnableWindow(hwnd, TRUE);
      }
    }
    if (focus_ != nullptr && IsWindow(focus_)) {
      SetFocus(focus_);
    }
  }
  FormsQuietened(const FormsQuietened&) = delete;
  FormsQuietened& operator=(const FormsQuietened&) = delete;

 private:
  HWND focus_;
  std::vector<HWND> disabled_;
  std::vector<HWND> lowered_;
};

}  // namespace

std::string LoadResourceString(UINT id) {
  char buf[1024] = {};
  const int n = LoadStringA(GetModuleHandleA(nullptr), id, buf, sizeof buf);
  // LoadStringA returns the length without the terminator, or 0 on failure; longer strings are cut
  // to 1023 bytes.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

int DisplayMessage(CText text, CText caption, TMessageKind kind, UINT flags) {
  const KindInfo info = InfoOf(kind);
  FormsQuietened quiet;
  const std::string boxCaption = caption.empty() ? LoadResourceString(info.caption) : caption.str();
  return Application::Get().MessageBox(text.str(), boxCaption, flags | info.icon);
}

int DisplayMessageFmt(std::string_view format, std::initializer_list<FormatArg> args, CText caption,
                      TMessageKind kind, UINT flags) {
  return DisplayMessage(FormatText(format, args), caption, kind, flags);
}

bool ConfirmExitSetup() {
  // MB_DEFBUTTON2 makes No the default, so pressing Enter at once stays in setup.
  return DisplayMessage(
             "安装尚未完成. 如果你现在退出, 程序将不会被安装.\r\n\r\n"
             "你可以在其他时候再次运行安装程序以完成安装.\r\n\r\n退出安装?",
             "退出安装", mkQuestion, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

}  // namespace qz
