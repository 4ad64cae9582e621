/*
 * Runs the message loop and the window procedure of the hidden application window. Run takes
 * messages through HandleMessage to DispatchOne, which tries label accelerators and dialog keys
 * before plain dispatch; messages for the application window reach WindowProc and then AppWndProc,
 * where hooks come first. Exceptions end in HandleCurrentException and are shown through the
 * replaceable message-box service. WM_QUIT sets the flag that ends the loops.
 */
#include "forms/application.h"

#include <algorithm>

#include "core/error.h"
#include "core/silent_abort.h"
#include "core/startup_rules.h"
#include "forms/form.h"

namespace qz {
namespace {

constexpr const char* kApplicationClass = "TApplication";

// The window active before the box is noted first, and gets activated again after the inner scope
// has ended, when the windows disabled for the box are enabled again.
int RealMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  HWND active = GetActiveWindow();
  int result = 0;
  {
    // Passing nullptr spares no window, so the owner is disabled too. The windows are listed
    // before the box exists, so the box itself stays usable.
    TaskWindowsDisabled disabled(nullptr);
    result = MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
  }
  // The window may have been destroyed while the box was dispatching messages.
  if (active != nullptr && IsWindow(active)) {
    SetActiveWindow(active);
  }
  return result;
}

}  // namespace

Application& Application::Get() {
  static Application app;
  return app;
}

HWND Application::Handle() {
  if (handle_ == nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Application::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(wc.hInstance, "MAINICON");
    wc.lpszClassName = kApplicationClass;
    RegisterClassA(&wc);
    // A window of no size at the centre of the screen: invisible, but with a
    // caption, so it carries the taskbar button and the title.
    handle_ = CreateWindowExA(0, kApplicationClass, title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                              0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  }
  return handle_;
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_ != nullptr) {
    SetWindowTextA(handle_, title.c_str());
  }
}

void Application::AddForm(Form* form) {
  forms_.push_back(form);
}

void Application::RemoveForm(Form* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  // Clears the pointer so that later calls do not reach a destroyed form.
  if (mainForm_ == form) {
    mainForm_ = nullptr;
  }
}

// Returns false for WM_QUIT and true once a message has been dealt with, whichever of the three
// ways took it.
bool Application::DispatchOne(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return false;
  }
  // Tab and the arrow keys move between the controls of the form that holds
  // the focus.
  // The top-level window under the message's window (GetAncestor is
  // missing on Windows 95 and NT 3.51).
  HWND top = msg.hwnd;
  // Climbs from a control to the window that holds it. The style is tested before each step
  // because GetParent gives the owner, not a parent, for a popup window, and the climb must stop
  // there.
  while (top != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD) != 0) {
    top = GetParent(top);
  }
  // Alt+letter of a label moves to the label's focus control.
  if (msg.message == WM_SYSCHAR && top != nullptr && top != handle_ &&
      SendMessageA(top, LabelAcceleratorMessage(), msg.wParam, 0) != 0) {
    return true;
  }
  // IsDialogMessageA translates and dispatches what it accepts, so such a message must not be
  // dispatched again below. Messages addressed to the top-level window itself skip this step.
  if (top != nullptr && top != handle_ &&
      (GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0 && top != msg.hwnd &&
      IsDialogMessageA(top, &msg)) {
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void Application::ProcessMessages() {
  MSG msg;
  while (!terminated_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchOne(msg);
  }
}

void Application::HandleMessage() {
  MSG msg;
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // GetMessageA gives 0 for WM_QUIT and -1 on failure; after -1 there is no message to dispatch.
  if (got == 0) {
    terminated_ = true;
    return;
  }
  if (got > 0) {
    DispatchOne(msg);
  }
}

void Application::Run() {
  Handle();
  ShowWindow(handle_, SW_SHOWNORMAL);
  if (mainForm_ != nullptr) {
    mainForm_->Show();
  }
  while (!terminated_) {
    HandleMessage();
  }
}

// Does not set terminated_ itself: WM_QUIT has to be taken from the queue first, so Terminated()
// still answers false right after this call.
void Application::Terminate() {
  if (!terminated_) {
    PostQuitMessage(0);
  }
}

bool Application::Minimized() const {
  return handle_ != nullptr && IsIconic(handle_);
}

void Application::Minimize() {
  ShowWindow(Handle(), SW_MINIMIZE);
}

void Application::Restore() {
  // Without this test onRestore would also run for a window that was not minimized.
  if (Minimized()) {
    ShowWindow(handle_, SW_RESTORE);
    if (onRestore) {
      onRestore();
    }
  }
}

void Application::BringToFront() {
  if (mainForm_ != nullptr && mainForm_->HandleAllocated()) {
    // Prefers a popup the main form owns, such as an open dialog; with none, the call gives the
    // form's own handle.
    HWND last = GetLastActivePopup(mainForm_->Handle());
    SetForegroundWindow(last != nullptr ? last : mainForm_->Handle());
  }
}

void Application::ShowException(const std::exception& e) {
  MessageBox(ExceptionBoxText(e.what()), title_, MB_OK | MB_ICONSTOP);
}

// Rethrows the exception in flight to sort it by type. With none in flight, the bare throw would
// end the process through std::terminate.
void Application::HandleCurrentException() {
  try {
    throw;
  } catch (const SilentAbort&) {
    // Already reported, or the user's own choice.
  } catch (const std::exception& ex) {
    ShowException(ex);
  } catch (...) {
    ShowException(Error("Unknown exception"));
  }
}

int Application::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  if (messageBox_) {
    return messageBox_(Handle(), text, caption, flags);
  }
  return SystemMessageBox(Handle(), text, caption, flags);
}

int Application::MessageBoxWithoutOwner(const std::string& text, const std::string& caption,
                                        UINT flags) {
  if (messageBox_) {
    return messageBox_(nullptr, text, caption, flags);
  }
  return SystemMessageBox(nullptr, text, caption, flags);
}

int Application::SystemMessageBox(HWND owner, const std::string& text, const std::string& caption,
                                  UINT flags) {
  if (owner == nullptr) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.empty() ? nullptr : caption.c_str(), flags);
  }
  return RealMessageBox(owner, text, caption, flags);
}

void Application::SetMessageBoxService(MessageBoxService service) {
  messageBox_ = std::move(service);
}

// Ids count up from 1 and are not reused, so removing hook 1 leaves hook 2 valid under its own id.
// Hooks run in the order they were added.
int Application::HookMainWindow(Hook hook) {
  hooks_.emplace_back(nextHookId_, std::move(hook));
  return nextHookId_++;
}

void Application::UnhookMainWindow(int id) {
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                              [id](const auto& entry) { return entry.first == id; }),
               hooks_.end());
}

// Takes the handle from the first message, since AppWndProc passes handle_ to DefWindowProcA
// before CreateWindowExA has returned it. Exceptions stop here instead of crossing the system's
// frames.
LRESULT CALLBACK Application::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Application& app = Get();
  if (app.handle_ == nullptr) {
    app.handle_ = hwnd;  // messages sent during CreateWindowEx
  }
  try {
    return app.AppWndProc(msg, wParam, lParam);
  } catch (...) {
    app.HandleCurrentException();
    return 0;
  }
}

LRESULT Application::AppWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A hook may remove itself while running: iterate over a copy.
  const auto hooks = hooks_;
  for (const auto& [id, hook] : hooks) {
    // The first hook that returns true also keeps the message from the later hooks and from the
    // handling below.
    if (hook(msg, wParam, lParam)) {
      return 0;
    }
  }
  switch (msg) {
    case WM_ACTIVATEAPP:
      if (wParam != 0 && onActivate) {
        onActivate();
      }
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself: 0xF021 & 0xFFF0 gives 0xF020,
      // SC_MINIMIZE.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return 0;
        case SC_RESTORE:
          // Goes through Restore rather than the default handling so that onRestore runs.
          Restore();
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE:
      // A close request is passed to the main form, which decides; without one the default
      // handling destroys the application window.
      if (mainForm_ != nullptr) {
        mainForm_->Close();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The application window never keeps the focus: it goes to the form
      // last active.
      if (mainForm_ != nullptr && mainForm_->HandleAllocated() &&
          IsWindowEnabled(mainForm_->Handle())) {
        HWND last = GetLastActivePopup(mainForm_->Handle());
        // A hidden popup cannot serve as the focus target, so the main form takes its place.
        SetFocus(last != nullptr && IsWindowVisible(last) ? last : mainForm_->Handle());
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(handle_, msg, wParam, lParam);
}

namespace {

struct DisableContext {
  HWND except;
  std::vector<HWND>* list;
};

// Lists a window only if this call disables it. With nested scopes, the inner one skips what the
// outer has disabled, so its end does not enable those windows too early.
BOOL CALLBACK DisableOne(HWND hwnd, LPARAM lParam) {
  auto* ctx = reinterpret_cast<DisableContext*>(lParam);
  if (hwnd != ctx->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    ctx->list->push_back(hwnd);
    EnableWindow(hwnd, FALSE);
  }
  return TRUE;
}

}  // namespace

TaskWindowsDisabled::TaskWindowsDisabled(HWND except) {
  DisableContext ctx{except, &disabled_};
  // The enumeration finishes before the call returns, so a context on the stack is enough.
  EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&ctx));
}

TaskWindowsDisabled::~TaskWindowsDisabled() {
  // Enabled again in reverse order, and only those that still exist.
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
    if (IsWindow(*it)) {
      EnableWindow(*it, TRUE);
    }
  }
}

}  // namespace qz
