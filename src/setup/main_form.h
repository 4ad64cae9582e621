// The background window: a maximised window covering the screen, painted
// with a colour gradient (or one colour) and the product title, in front of
// which the wizard and the installation window appear.  It also runs the
// setup flow, one stage per WM_NEXTSTAGE.
#pragma once

#include <windows.h>

#include "forms/form.h"
#include "forms/gdi.h"

namespace qz {

// The flow message: moves the setup one stage on (both parameters 0).
inline constexpr UINT WM_NEXTSTAGE = 0x133C;

// System menu commands added by the background window.
inline constexpr UINT kSysMenuSeparatorId = 9998;
inline constexpr UINT kSysMenuAboutId = 9999;

class TMainForm : public Form {
 public:
  TMainForm();
  ~TMainForm() override;

  HPALETTE GetPalette() override { return BackPalette.Get(); }

  unsigned char FlowStage = 0;
  bool CloseAccepted = false;
  bool AppIconic = false;
  bool RunningPrograms = false;
  PaletteHandle BackPalette;

 protected:
  void CreateParams(FormParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Created() override;  // FormCreate
  void Paint(Canvas& canvas) override;
  void Resized() override;
  void Activated() override;  // FormActivate
  void KeyDown(WORD& key) override;
  bool CloseQuery() override;
  void OnClose(CloseAction& action) override;

 private:
  void NextStage();
  void SyncWindowState();
  void RestoreOwnedWindows();
  void ShowAbout();

  int hookId_ = 0;
};

// Whether the flow was started by the first activation.
extern bool FlowStarted;

}  // namespace qz
