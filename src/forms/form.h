// Forms: top-level windows built in code, with the events the program's
// dialogs use (create, paint, resize, activate, key down, close query,
// close) and modal or modeless showing.
#pragma once

#include <windows.h>

#include <string>

#include "forms/canvas.h"
#include "forms/color.h"
#include "forms/control.h"

namespace qz {

class Canvas;
class TButton;

enum class CloseAction { None, Hide, Free, Minimize };

enum class BorderStyle { Sizeable, Dialog, Single, None };

// Modal results, as the button identifiers of message boxes.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = IDOK;
inline constexpr int mrCancel = IDCANCEL;

// What a form's window is created with; a form adjusts it in CreateParams.
struct FormParams {
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  HWND owner = nullptr;
};

// A form holds controls (control.h); they are deleted with it.
class Form : public Container {
 public:
  // `className` names the window class (one per form type, as the robot and
  // tests see it).
  explicit Form(std::string className);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The window; created on first use.
  HWND Handle();
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  const std::string& ClassName() const { return className_; }

  // Form properties, used when the window is created (and later where
  // noted).
  std::string caption;
  BorderStyle borderStyle = BorderStyle::Sizeable;
  bool stayOnTop = false;
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT, width = 400, height = 300;
  Color color = clBtnFace;
  FontSpec font;
  bool maximized = false;  // shown maximised

  // Sizes the window so its client area is `width` x `height` (the size the
  // form tables give).  Works before and after the window exists.
  void SetClientSize(int clientWidth, int clientHeight);
  // Moves the window to the centre of the screen.
  void CenterOnScreen();

  // The buttons Enter and Esc click (see TButton).
  TButton* DefaultButton() const { return defaultButton_; }
  TButton* CancelButton() const { return cancelButton_; }
  void SetDefaultButton(TButton* button) { defaultButton_ = button; }
  void SetCancelButton(TButton* button) { cancelButton_ = button; }

  // Container
  Form* OwnerForm() override { return this; }
  POINT Origin() const override { return POINT{0, 0}; }
  bool ContentsShowing() const override { return true; }
  Color BackgroundColor() const override { return color; }

  void SetCaption(CText text);

  void Show();
  void Hide();
  bool Visible() const;
  void SetVisible(bool visible);
  void BringToFront();

  // Shows the form modally: the other windows of the thread are disabled
  // until the modal result is set (by SetModalResult, or Close).
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool Modal() const { return modal_; }

  // Asks CloseQuery; when it agrees, OnClose decides what happens (hide by
  // default).  Closing the main form ends the application.  Returns whether
  // the form closed (a modal form: whether its loop was asked to end, which
  // asks CloseQuery there).
  bool Close();

  // The font of the form, for its controls (WM_SETFONT).
  HFONT GetFontHandle();

  // The palette the form realises, or none.
  virtual HPALETTE GetPalette() { return nullptr; }

 protected:
  virtual void CreateParams(FormParams& params);
  // The window procedure; unhandled messages go to DefaultHandler.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

  // Events.
  virtual void Created() {}
  virtual void Paint(Canvas& canvas);
  virtual void Resized() {}
  virtual void Activated() {}
  virtual void KeyDown(WORD& key) { (void)key; }
  virtual bool CloseQuery() { return true; }
  virtual void OnClose(CloseAction& action) { (void)action; }
  virtual void Destroyed() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::string className_;
  HWND hwnd_ = nullptr;
  int modalResult_ = mrNone;
  bool modal_ = false;
  FontHandle fontHandle_;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
  int clientWidth_ = 0, clientHeight_ = 0;
};

// Sent by the message loop to a form for Alt+letter before the dialog
// keyboard sees it (wParam: the character); nonzero when a label with that
// accelerator moved the focus to its focus control.
UINT LabelAcceleratorMessage();

}  // namespace qz
