// Controls on forms.
//
// Every control is created with its parent, its place and size in pixels of
// the parent's client area (the numbers of the form tables: font "宋体",
// height -12, 96 DPI), and, where it has one, its text:
//
//   auto* ok = new TButton(form, 96, 201, 73, 23, "确认");
//   auto* page = notebook->Page(1);
//   auto* edit = new TEdit(page, 16, 40, 249, 20);
//
// The parent owns the control and deletes it; never delete a control
// yourself.  A parent is a form or a page of a notebook (both are
// `Container`s).  All control windows are children of the form's window,
// whatever page they sit on, so the form receives their notifications and
// the dialog keyboard works across pages: tab order is creation order, and
// hidden controls (on pages not shown) are skipped.  Create a form's
// controls in the order the user should tab through them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/c_text.h"
#include "forms/canvas.h"
#include "forms/color.h"
#include "forms/gdi.h"

namespace qz {

class Control;
class Form;
class TButton;
class TEdit;
class TLabel;
class TNotebook;
class TRadioButton;

// What holds controls: a form, or a page of a notebook.
class Container {
 public:
  Container() = default;
  virtual ~Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // The form whose window the controls are children of.
  virtual Form* OwnerForm() = 0;
  // Where the container's (0, 0) lies in the form's client area.
  virtual POINT Origin() const = 0;
  // Whether the container's contents are on screen (a notebook page is
  // only when it is the active page and the notebook itself is showing).
  virtual bool ContentsShowing() const = 0;
  // The colour controls of the container take as their background.
  virtual Color BackgroundColor() const = 0;

  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

 protected:
  // Deletes the controls (their windows first).
  void DestroyControls();

 private:
  friend class Control;
  std::vector<std::unique_ptr<Control>> controls_;
};

// A control: a child window of the form (a system control or one of ours).
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND Handle() const { return hwnd_; }
  Container* Parent() const { return parent_; }
  Form* OwnerForm() const { return parent_->OwnerForm(); }

  // Place and size in the parent's coordinates.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  // The window text (the caption of labels, buttons and boxes; the text of
  // edits).
  std::string Text() const;
  void SetText(CText text);

  // Visible as set here; it is on screen when its parent is showing too.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Showing() const;

  bool Enabled() const;
  void SetEnabled(bool enabled);

  void SetFocus();
  bool Focused() const;

  // A font of its own instead of the form's.
  void SetFont(const FontSpec& font);
  const FontSpec& Font() const;

  // Background colour (system controls: the colour they are drawn on).
  Color BackColor() const { return color_; }
  void SetColor(Color color);

  void Invalidate();
  // Paints the control at once.  A window of our own class that paints its
  // whole area (PaintsWholeArea) is painted straight away on a device
  // context of its own, without a round through the system's invalidation;
  // any other is invalidated and painted through WM_PAINT.
  void PaintNow();

  // Puts the window in its place and shows or hides it from the state of
  // the control and its parents (used by notebooks).
  virtual void UpdateShowing();

  // Notifications from the form (return true when handled).
  virtual bool Command(WORD code) {
    (void)code;
    return false;
  }
  virtual void DrawItem(const DRAWITEMSTRUCT& item) { (void)item; }
  virtual void MeasureItem(MEASUREITEMSTRUCT& item) { (void)item; }
  // WM_CTLCOLOR*: colours the device context and returns the brush.
  virtual HBRUSH CtlColor(HDC dc);

  // The control's id among the form's children.
  int Id() const { return id_; }

  // The kinds of control the forms layer treats apart, or null (the shipped
  // programs carry no run-time type information).
  virtual TLabel* AsLabel() { return nullptr; }
  virtual TEdit* AsEdit() { return nullptr; }
  virtual TRadioButton* AsRadioButton() { return nullptr; }
  virtual TButton* AsButton() { return nullptr; }
  virtual TNotebook* AsNotebook() { return nullptr; }

 protected:
  // The derived constructor calls CreateHandle with its class and styles.
  Control(Container* parent, int left, int top, int width, int height);
  void CreateHandle(const char* className, DWORD style, DWORD exStyle, CText text);

  // Windows of our own classes are painted here.
  virtual void Paint(Canvas& canvas) { (void)canvas; }
  // Paint on `dc` with the control's font.
  void PaintOn(HDC dc);
  // Whether Paint covers every pixel of the control (no background shows).
  virtual bool PaintsWholeArea() const { return false; }
  // The window text changed without invalidating the window (its caller
  // paints).
  void SetTextOnly(CText text);
  // Their window procedure; the default paints and passes the rest on.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
  // Registers a window class of ours (painted by Paint) once.
  static const char* OwnClass(const char* name);
  // System controls whose messages a control wants to see first.
  void Subclass();

  HFONT CurrentFont() const;

 private:
  static LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Deliver(UINT msg, WPARAM wParam, LPARAM lParam);

  Container* parent_;
  HWND hwnd_ = nullptr;
  WNDPROC systemProc_ = nullptr;
  int id_;
  int left_, top_, width_, height_;
  bool visible_ = true;
  Color color_;
  std::unique_ptr<FontSpec> fontSpec_;
  GdiObject<HFONT> font_;
  BrushHandle brush_;
};

// Finds the control behind a child window of a form; null for others.
Control* ControlFromHandle(HWND hwnd);
// The control whose window is being created, if any (item sizes are asked
// for before the window is known).
Control* CreatingControl();

}  // namespace qz
