/*
 * Ties Control objects to child windows and routes window messages to them. CreateHandle makes the
 * window and enters it in a table sorted by handle; the window procedures look the control up
 * there and pass messages through Deliver to WndProc. While a window is being created, g_creating
 * stands in for the missing entry. Controls of our own class paint themselves; subclassed system
 * controls, marked by a non-null systemProc_, leave painting to the system's procedure. Positions
 * are kept relative to the container and shifted by its origin.
 */
#include "forms/control.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "core/error.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/window_class.h"

namespace qz {
namespace {

constexpr int kFirstControlId = 100;

// The control of each window made for one, looked up on every message.
// Kept in the process (a window property would cost the system a call of
// its own on every message), sorted by handle (the forms have a few dozen
// controls); an entry goes with its window (at its last message, or when it
// is looked up after the window is gone).
using TWindowEntry = std::pair<HWND, Control*>;

std::vector<TWindowEntry>& ControlWindows() {
  static std::vector<TWindowEntry> windows;
  return windows;
}

// The entry of `hwnd`, or where it would go.
std::vector<TWindowEntry>::iterator WindowEntry(HWND hwnd) {
  // Uses std::less because a plain < on unrelated pointers promises no consistent order, which the
  // sorted table needs.
  auto& windows = ControlWindows();
  return std::lower_bound(
      windows.begin(), windows.end(), hwnd,
      [](const TWindowEntry& entry, HWND h) { return std::less<HWND>()(entry.first, h); });
}

// The search gives an insertion point when there is no entry, so the end and the handle must both
// be checked before use.
bool IsEntryOf(std::vector<TWindowEntry>::iterator entry, HWND hwnd) {
  return entry != ControlWindows().end() && entry->first == hwnd;
}

// The control is compared too: if the handle has since passed to another control's window, that
// entry stays. The pointer is not followed, so this works for a control already gone.
void ForgetWindow(HWND hwnd, const Control* control) {
  const auto found = WindowEntry(hwnd);
  if (IsEntryOf(found, hwnd) && found->second == control) {
    ControlWindows().erase(found);
  }
}

// The control whose window is being created: system controls ask for item
// sizes (WM_MEASUREITEM) before CreateWindowEx returns.
Control* g_creating = nullptr;

}  // namespace

void Container::DestroyControls() {
  // Newest first: a control may refer to one created before it.
  while (!controls_.empty()) {
    controls_.pop_back();
  }
}

Control* ControlFromHandle(HWND hwnd) {
  if (hwnd == nullptr) {
    return nullptr;
  }
  const auto found = WindowEntry(hwnd);
  if (!IsEntryOf(found, hwnd)) {
    return nullptr;
  }
  // A system control destroyed with its parent tells no procedure of ours.
  if (!IsWindow(hwnd)) {
    // Removed so that a later window given the same handle is not taken for this control's.
    ControlWindows().erase(found);
    return nullptr;
  }
  return found->second;
}

Control* CreatingControl() {
  return g_creating;
}

// Records the place and joins the container; the window itself is made later by CreateHandle.
Control::Control(Container* parent, int left, int top, int width, int height)
    : parent_(parent),
      id_(kFirstControlId),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      color_(parent->BackgroundColor()) {
  static int nextId = kFirstControlId;
  id_ = nextId++;
  // Ids run from 100 to 32767: after 32767 is given out, nextId is 32768 and goes back to 100.
  // They can therefore repeat in a long run.
  if (nextId > 0x7FFF) {
    nextId = kFirstControlId;
  }
  parent->controls_.emplace_back(this);
}

Control::~Control() {
  if (hwnd_ != nullptr) {
    // The entry goes first, so messages sent by DestroyWindow no longer find this half-destroyed
    // object.
    ForgetWindow(hwnd_, this);
    // Gives a system control its own procedure back, so that it receives the destruction messages
    // and can clean up.
    if (systemProc_ != nullptr) {
      SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc_));
    }
    DestroyWindow(hwnd_);
  }
}

void Control::CreateHandle(const char* className, DWORD style, DWORD exStyle, CText text) {
  Form* form = OwnerForm();
  const POINT origin = parent_->Origin();
  // A control in a container that is not showing is created hidden, whatever style the caller
  // passed.
  if (!(visible_ && parent_->ContentsShowing())) {
    style &= ~static_cast<DWORD>(WS_VISIBLE);
  }
  // Saved and put back because creating one control may create another inside it; the outer one
  // must then be current again.
  Control* const outer = g_creating;
  g_creating = this;
  HWND hwnd = CreateWindowExA(exStyle, className, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS,
                              origin.x + left_, origin.y + top_, width_, height_, form->Handle(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                              GetModuleHandleA(nullptr), this);
  g_creating = outer;
  if (hwnd == nullptr) {
    throw Error(std::string("Error creating window ") + className);
  }
  hwnd_ = hwnd;
  const auto entry = WindowEntry(hwnd_);
  // An entry may remain from a dead window whose handle the system has reused; it is taken over,
  // keeping one entry per handle.
  if (IsEntryOf(entry, hwnd_)) {
    entry->second = this;
  } else {
    ControlWindows().insert(entry, {hwnd_, this});
  }
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
}

const char* Control::OwnClass(const char* name) {
  RegisterWindowClassOnce(name, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &Control::OwnWindowProc);
  return name;
}

// Needs the window from CreateHandle. Once systemProc_ is set, WndProc passes painting and erasing
// on instead of doing them here.
void Control::Subclass() {
  systemProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
}

LRESULT Control::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (systemProc_ != nullptr) {
    // CallWindowProcA is required, as the value the system returned may be a special handle and
    // not a callable address.
    return CallWindowProcA(systemProc_, hwnd_, msg, wParam, lParam);
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT Control::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      if (systemProc_ == nullptr) {
        PAINTSTRUCT ps;
        PaintOn(BeginPaint(hwnd_, &ps));
        EndPaint(hwnd_, &ps);
        return 0;
      }
      break;
    case WM_PRINTCLIENT:
      // Painting into a given device context (screenshots, tests).
      if (systemProc_ == nullptr) {
        PaintOn(reinterpret_cast<HDC>(wParam));
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (systemProc_ == nullptr) {
        return 1;  // Paint covers the whole control
      }
      break;
    default:
      break;
  }
  return DefaultHandler(msg, wParam, lParam);
}

LRESULT CALLBACK Control::OwnWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Control* control = ControlFromHandle(hwnd);
  if (control == nullptr && msg != WM_NCCREATE) {
    // No entry exists yet during creation, so the window is bound to the control being created.
    // This makes hwnd_ usable in WndProc before CreateWindowExA returns; WM_NCCREATE itself gets
    // default handling.
    control = g_creating;
    if (control != nullptr && control->hwnd_ == nullptr) {
      control->hwnd_ = hwnd;
    }
  }
  // Also turns away a message for a window other than that of the control in creation.
  if (control == nullptr || control->hwnd_ != hwnd) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  const LRESULT result = control->Deliver(msg, wParam, lParam);
  // WM_NCDESTROY is the last message a window gets, so the entry is dropped after its delivery.
  if (msg == WM_NCDESTROY) {
    ForgetWindow(hwnd, control);
  }
  return result;
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Control* control = ControlFromHandle(hwnd);
  if (control == nullptr || control->systemProc_ == nullptr) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  const LRESULT result = control->Deliver(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    ForgetWindow(hwnd, control);
  }
  return result;
}

LRESULT Control::Deliver(UINT msg, WPARAM wParam, LPARAM lParam) {
  // No exception may cross the system's frames: it is shown here.
  try {
    return WndProc(msg, wParam, lParam);
  } catch (...) {
    Application::Get().HandleCurrentException();
    return 0;
  }
}

void Control::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (hwnd_ != nullptr) {
    const POINT origin = parent_->Origin();
    // With a container origin of (10, 20), left 5 and top 8 place the window at (15, 28). Before
    // the window exists the values are just stored for CreateHandle.
    MoveWindow(hwnd_, origin.x + left, origin.y + top, width, height, TRUE);
  }
}

std::string Control::Text() const {
  if (hwnd_ == nullptr) {
    return std::string();
  }
  const int length = GetWindowTextLengthA(hwnd_);
  // One byte more than the length leaves room for the ending zero. The resize then cuts to the
  // bytes really copied, since the reported length may be too large; empty or failed reads give an
  // empty string.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd_, &text[0], length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Unlike SetText, asks for no repaint of a control that paints itself.
void Control::SetTextOnly(CText text) {
  if (hwnd_ != nullptr) {
    SetWindowTextA(hwnd_, text.c_str());
  }
}

void Control::PaintNow() {
  if (hwnd_ == nullptr) {
    return;
  }
  // Direct painting erases nothing beforehand, so it suits just controls that paint themselves and
  // cover their whole area. Others go through an invalidation and an immediate WM_PAINT.
  if (systemProc_ != nullptr || !PaintsWholeArea()) {
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
    return;
  }
  if (!IsWindowVisible(hwnd_)) {
    return;  // painted whole when it is shown
  }
  HDC dc = GetDC(hwnd_);
  if (dc == nullptr) {
    return;
  }
  PaintOn(dc);
  ReleaseDC(hwnd_, dc);
}

void Control::PaintOn(HDC dc) {
  Canvas canvas(dc);
  // Selected after the canvas has saved the context, so the canvas also undoes this selection at
  // its end.
  SelectObject(dc, CurrentFont());
  Paint(canvas);
}

void Control::SetText(CText text) {
  if (hwnd_ != nullptr) {
    SetWindowTextA(hwnd_, text.c_str());
    if (systemProc_ == nullptr) {
      Invalidate();
    }
  }
}

bool Control::Showing() const {
  return visible_ && parent_->ContentsShowing();
}

void Control::SetVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    UpdateShowing();
  }
}

void Control::UpdateShowing() {
  if (hwnd_ == nullptr) {
    return;
  }
  const bool show = Showing();
  if (!show && GetFocus() == hwnd_) {
    // The focus leaves a control that goes: to the form itself.
    ::SetFocus(OwnerForm()->Handle());
  }
  // SW_SHOWNA shows the control without activating it, so the active window stays as it is.
  ShowWindow(hwnd_, show ? SW_SHOWNA : SW_HIDE);
}

bool Control::Enabled() const {
  return hwnd_ != nullptr && IsWindowEnabled(hwnd_);
}

void Control::SetEnabled(bool enabled) {
  if (hwnd_ != nullptr) {
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
    Invalidate();
  }
}

void Control::SetFocus() {
  if (hwnd_ != nullptr) {
    ::SetFocus(hwnd_);
  }
}

bool Control::Focused() const {
  return hwnd_ != nullptr && GetFocus() == hwnd_;
}

void Control::SetFont(const FontSpec& font) {
  fontSpec_ = std::make_unique<FontSpec>(font);
  font_ = CreateFontFor(font);
  if (hwnd_ != nullptr) {
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  }
}

const FontSpec& Control::Font() const {
  return fontSpec_ ? *fontSpec_ : OwnerForm()->font;
}

HFONT Control::CurrentFont() const {
  // Without a font of its own the control uses the form's, which the form keeps.
  return font_ ? font_.Get() : OwnerForm()->GetFontHandle();
}

void Control::SetColor(Color color) {
  color_ = color;
  // Drops the cached brush; CtlColor makes one of the new colour when next asked.
  brush_.Reset();
  Invalidate();
}

void Control::Invalidate() {
  if (hwnd_ != nullptr) {
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

// Sets the text and background colours in the given context and returns the background brush. The
// brush stays owned by the control and is reused across calls, so the receiver must not delete it.
HBRUSH Control::CtlColor(HDC dc) {
  if (!brush_) {
    brush_.Reset(CreateSolidBrush(ColorToRGB(color_)));
  }
  ::SetTextColor(dc, ColorToRGB(Font().color));
  SetBkColor(dc, ColorToRGB(color_));
  return brush_.Get();
}

}  // namespace qz
