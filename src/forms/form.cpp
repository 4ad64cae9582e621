/*
 * Gives a Form object its Win32 top-level window and routes that window's messages to event
 * methods and controls. The window is made on demand: Handle has CreateParams fill in style and
 * size, then creates it, and WindowProc ties it to the object during WM_NCCREATE. Later messages
 * run from WindowProc to WndProc and, unless answered there, on to DefaultHandler. While hwnd_ is
 * null, SetCaption and SetClientSize only store values for the creation to use. ShowModal runs a
 * nested message loop that ends through modalResult_, which Close and SetModalResult write.
 */
#include "forms/form.h"

#include <cctype>
#include <exception>

#include "core/error.h"
#include "forms/application.h"
#include "forms/canvas.h"
#include "forms/std_controls.h"
#include "forms/window_class.h"

namespace qz {

Form::Form(std::string className) : className_(std::move(className)) {
  Application::Get().AddForm(this);
}

// The controls go first, while hwnd_ is still valid. Once the user data is cleared, WindowProc
// finds no object, so DestroyWindow does not lead to Destroyed on this path.
Form::~Form() {
  Application::Get().RemoveForm(this);
  DestroyControls();
  if (hwnd_ != nullptr) {
    // The window may outlive no form: detach first so late messages find no
    // object, then destroy.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    // Cleared by hand, because the detached WM_NCDESTROY can no longer do it.
    hwnd_ = nullptr;
  }
}

void Form::CreateParams(FormParams& params) {
  params.caption = caption;
  switch (borderStyle) {
    case BorderStyle::Sizeable:
      params.style = WS_OVERLAPPEDWINDOW;
      break;
    case BorderStyle::Dialog:
      params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      params.exStyle = WS_EX_DLGMODALFRAME;
      break;
    case BorderStyle::Single:
      params.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
      break;
    case BorderStyle::None:
      params.style = WS_POPUP;
      break;
  }
  // Keeps the form's own painting, which fills the whole client area, from covering the controls.
  params.style |= WS_CLIPCHILDREN;
  params.exStyle |= WS_EX_CONTROLPARENT;
  if (stayOnTop) {
    params.exStyle |= WS_EX_TOPMOST;
  }
  params.left = left;
  params.top = top;
  params.width = width;
  params.height = height;
  // A client size set by SetClientSize wins over width and height; 0 means none was set. The frame
  // is computed from the finished styles, so an override that changes the style after calling this
  // keeps a size meant for the old one.
  if (clientWidth_ > 0) {
    RECT r{0, 0, clientWidth_, clientHeight_};
    AdjustWindowRectEx(&r, params.style, FALSE, params.exStyle);
    params.width = r.right - r.left;
    params.height = r.bottom - r.top;
  }
  // Forms are owned by the application window, which carries the taskbar
  // button; child forms choose another owner.
  params.owner = Application::Get().Handle();
}

HWND Form::Handle() {
  if (hwnd_ == nullptr) {
    RegisterWindowClassOnce(className_.c_str(), CS_DBLCLKS, &Form::WindowProc, "MAINICON");
    FormParams params;
    CreateParams(params);
    // The returned handle is not needed: passing `this` lets WindowProc store hwnd_ at
    // WM_NCCREATE, so messages sent during creation already find the object and a nested Handle
    // call does not create a second window. If WM_CREATE refuses the window, WM_NCDESTROY sets
    // hwnd_ back to null, which the check below sees.
    CreateWindowExA(params.exStyle, className_.c_str(), params.caption.c_str(), params.style,
                    params.left, params.top, params.width, params.height, params.owner, nullptr,
                    GetModuleHandleA(nullptr), this);
    if (hwnd_ == nullptr) {
      throw Error("Error creating window " + className_);
    }
    Created();
  }
  return hwnd_;
}

// The font is made once and kept, so `font` has to be set before the first call.
HFONT Form::GetFontHandle() {
  if (!fontHandle_) {
    fontHandle_ = CreateFontFor(font);
  }
  return fontHandle_.Get();
}

void Form::SetClientSize(int clientWidth, int clientHeight) {
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  if (hwnd_ != nullptr) {
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    width = r.right - r.left;
    height = r.bottom - r.top;
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Creates the window if needed, since its real size is measured. On a 1920 x 1080 primary screen a
// 400 x 300 window goes to left 760, top 390.
void Form::CenterOnScreen() {
  RECT r;
  GetWindowRect(Handle(), &r);
  left = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  top = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetCaption(CText text) {
  caption = text.str();
  if (hwnd_ != nullptr) {
    SetWindowTextA(hwnd_, text.c_str());
  }
}

void Form::Show() {
  SetVisible(true);
  BringToFront();
}

void Form::Hide() {
  SetVisible(false);
}

bool Form::Visible() const {
  return hwnd_ != nullptr && IsWindowVisible(hwnd_);
}

void Form::SetVisible(bool visible) {
  if (visible) {
    HWND hwnd = Handle();
    // A visible window is left as it is, so one the user has restored is not maximised again.
    if (!IsWindowVisible(hwnd)) {
      ShowWindow(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
  } else if (hwnd_ != nullptr) {
    ShowWindow(hwnd_, SW_HIDE);
  }
}

void Form::BringToFront() {
  if (hwnd_ != nullptr) {
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd_);
  }
}

int Form::ShowModal() {
  Application& app = Application::Get();
  HWND self = Handle();
  HWND previousActive = GetActiveWindow();
  // Clears the result of an earlier showing, which would otherwise end the loop before its first
  // message.
  modalResult_ = mrNone;
  modal_ = true;
  {
    TaskWindowsDisabled disabled(self);
    Show();
    // As a dialog: the focus starts on the first control of the tab order.
    if (HWND first = GetNextDlgTabItem(self, nullptr, FALSE)) {
      SetFocus(first);
    }
    while (modalResult_ == mrNone) {
      app.HandleMessage();
      // Termination ends the loop with mrCancel and without asking CloseQuery, whatever result was
      // set.
      if (app.Terminated()) {
        modalResult_ = mrCancel;
        break;
      }
      // CloseQuery is asked once a message has set a result; a refusal puts mrNone back and the
      // loop goes on.
      if (modalResult_ != mrNone && !CloseQuery()) {
        modalResult_ = mrNone;
      }
    }
    Hide();
  }
  modal_ = false;
  // The window that was active before may have been destroyed while the loop ran.
  if (previousActive != nullptr && IsWindow(previousActive)) {
    SetActiveWindow(previousActive);
  }
  return modalResult_;
}

bool Form::Close() {
  if (modal_) {
    // The modal loop asks CloseQuery itself.
    modalResult_ = mrCancel;
    return true;
  }
  if (!CloseQuery()) {
    return false;
  }
  CloseAction action = CloseAction::Hide;
  OnClose(action);
  if (action == CloseAction::None) {
    return false;
  }
  Application& app = Application::Get();
  // For the main form any action but None terminates the application, Minimize included.
  if (app.MainForm() == this) {
    app.Terminate();
  } else if (action == CloseAction::Hide) {
    Hide();
  } else if (action == CloseAction::Minimize) {
    ShowWindow(Handle(), SW_MINIMIZE);
  } else {
    Hide();  // freeing is the owner's: forms are owned by C++ objects
  }
  return true;
}

// An override must cover the client area itself or call this, because WM_ERASEBKGND claims the
// background is already erased.
void Form::Paint(Canvas& canvas) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  canvas.SetBrushColor(color);
  canvas.FillRect(rc);
}

LRESULT Form::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

namespace {

// Every control of a container, those on notebook pages included.
template <typename Fn>
bool AnyControl(Container& container, const Fn& fn) {
  // Depth first, ending at the first control for which `fn` returns true, so the order decides
  // between two labels with the same accelerator. Pages that are not showing are walked too; `fn`
  // has to test Showing itself.
  for (const auto& control : container.Controls()) {
    if (fn(*control)) {
      return true;
    }
    if (TNotebook* notebook = control->AsNotebook()) {
      for (int i = 0; i < notebook->PageCount(); ++i) {
        if (AnyControl(*notebook->Page(i), fn)) {
          return true;
        }
      }
    }
  }
  return false;
}

// A control can be asked for its measures while its window is still being created and its handle
// is not yet known; the control under creation then stands in.
Control* CreatingOrFound(HWND hwnd) {
  Control* control = ControlFromHandle(hwnd);
  return control != nullptr ? control : CreatingControl();
}

// Accepts null, so callers can pass a default or cancel button that was never set.
bool Clickable(TButton* button) {
  return button != nullptr && button->Showing() && button->Enabled();
}

BOOL CALLBACK TellOfSysColorChange(HWND child, LPARAM) {
  SendMessageA(child, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}

}  // namespace

UINT LabelAcceleratorMessage() {
  static const UINT message = RegisterWindowMessageA("QzLabelAccelerator");
  return message;
}

LRESULT Form::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The number is registered at run time and so cannot be a case label. Registration yields 0 on
  // failure, and without the second test every WM_NULL would then match.
  if (msg == LabelAcceleratorMessage() && msg != 0) {
    // The cast to unsigned char keeps characters above 127 from reaching toupper as negative
    // values. An 'n' (0x6E) becomes 'N' (0x4E) before it is compared.
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(wParam & 0xFF)));
    return AnyControl(*this,
                      [key](Control& c) {
                        TLabel* label = c.AsLabel();
                        if (label == nullptr || !label->Showing() || label->AccelChar() != key ||
                            key == 0) {
                          return false;
                        }
                        Control* target = label->FocusControl();
                        // Returning false lets the search go on to another label with the same
                        // letter.
                        if (target == nullptr || !target->Showing() || !target->Enabled()) {
                          return false;
                        }
                        target->SetFocus();
                        if (TEdit* edit = target->AsEdit()) {
                          edit->SelectAll();
                        }
                        return true;
                      })
               ? 1
               : 0;
  }
  switch (msg) {
    case WM_SYSCOLORCHANGE:
      // Only top-level windows hear of a change of the system colours: the
      // controls that made pictures in them are told here.
      EnumChildWindows(hwnd_, &TellOfSysColorChange, 0);
      break;
    case WM_COMMAND: {
      // lParam is the control's window for a notification, with the code in the high word of
      // wParam; the dialog keyboard's IDOK and IDCANCEL are told apart by the low word.
      Control* control = ControlFromHandle(reinterpret_cast<HWND>(lParam));
      if (control != nullptr && control->OwnerForm() == this) {
        control->Command(HIWORD(wParam));
        return 0;
      }
      // Enter and Esc of the dialog keyboard.
      if (LOWORD(wParam) == IDOK && Clickable(defaultButton_)) {
        defaultButton_->Click();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL && Clickable(cancelButton_)) {
        cancelButton_->Click();
        return 0;
      }
      break;
    }
    case DM_GETDEFID: {
      // Enter clicks the button that has the focus, else the default one.
      Control* withFocus = ControlFromHandle(GetFocus());
      TButton* focused = withFocus != nullptr ? withFocus->AsButton() : nullptr;
      TButton* target = Clickable(focused) ? focused : defaultButton_;
      if (Clickable(target)) {
        // The low word carries the button's identifier and the high word the DC_HASDEFID mark. On
        // 0 the dialog keyboard sends IDOK instead, which WM_COMMAND handles above.
        return MAKELRESULT(target->Id(), DC_HASDEFID);
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (Control* control = ControlFromHandle(item->hwndItem)) {
        control->DrawItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      Control* control = CreatingOrFound(GetDlgItem(hwnd_, static_cast<int>(item->CtlID)));
      // The control under creation need not be the one asked about, so its identifier is compared.
      if (control != nullptr && control->Id() == static_cast<int>(item->CtlID)) {
        control->MeasureItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (Control* control = ControlFromHandle(reinterpret_cast<HWND>(lParam))) {
        return reinterpret_cast<LRESULT>(control->CtlColor(reinterpret_cast<HDC>(wParam)));
      }
      break;
    default:
      break;
  }
  // Messages that the first switch left with a break arrive here too, and go on to DefaultHandler
  // if no case returns.
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      {
        // The inner block ends the canvas before EndPaint releases its device context.
        Canvas canvas(dc);
        Paint(canvas);
      }
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // Paint covers the client area
    case WM_SIZE:
      Resized();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        Activated();
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // F10 and the keys pressed with Alt come as WM_SYSKEYDOWN: the key
      // handler sees them like any other key, and a key it takes (sets to
      // 0) never reaches the system's menu and close keys.
      WORD key = static_cast<WORD>(wParam);
      KeyDown(key);
      if (key == 0) {
        return 0;
      }
      // The form itself has the focus (no control has): Enter and Esc
      // still reach the default and cancel buttons.
      if (msg == WM_KEYDOWN && key == VK_RETURN && Clickable(defaultButton_)) {
        defaultButton_->Click();
        return 0;
      }
      if (msg == WM_KEYDOWN && key == VK_ESCAPE && Clickable(cancelButton_)) {
        cancelButton_->Click();
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // Returning 0 without DefaultHandler matters: the default processing would destroy the
      // window, whereas Close at most hides or minimises it.
      Close();
      return 0;
    case WM_SYSCOMMAND:
      // Minimising the main form minimises the application (its window
      // carries the taskbar button); the owned forms go with it.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && Application::Get().MainForm() == this) {
        Application::Get().Minimize();
        return 0;
      }
      break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      if (HPALETTE palette = GetPalette()) {
        // Realising the palette again in answer to the form's own change would set off the same
        // message without end.
        if (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == hwnd_) {
          return 0;
        }
        HDC dc = GetDC(hwnd_);
        HPALETTE old = SelectPalette(dc, palette, FALSE);
        const UINT changed = RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ReleaseDC(hwnd_, dc);
        if (changed != 0) {
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 1;
      }
      break;
    case WM_DESTROY:
      // hwnd_ is still valid here; WM_NCDESTROY clears it afterwards.
      Destroyed();
      break;
    default:
      break;
  }
  return DefaultHandler(msg, wParam, lParam);
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Form* form = nullptr;
  if (msg == WM_NCCREATE) {
    form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  } else {
    form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE has stored the object.
  if (form == nullptr) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    // With hwnd_ null again, the next Handle call creates a new window.
    form->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  // No exception may cross the system's frames: it is shown here, as the
  // message loop of a forms framework does.
  try {
    return form->WndProc(msg, wParam, lParam);
  } catch (...) {
    Application::Get().HandleCurrentException();
    return 0;
  }
}

}  // namespace qz
