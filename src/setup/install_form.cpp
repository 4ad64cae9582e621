#include "setup/install_form.h"

#include <algorithm>

#include "core/silent_abort.h"
#include "engine/install_run.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "forms/gauge.h"
#include "forms/path_label.h"
#include "forms/std_controls.h"
#include "setup/main_form.h"
#include "setup/new_disk_form.h"
#include "setup/sel_dir.h"

namespace qz {

std::int32_t TInstallForm::GaugeMaximum() {
  const TSetupInfo& info = Setup().Info;
  std::uint32_t sum = 0;  // wraps as the 32-bit sizes do
  for (const TFileItem& file : info.FileItems) {
    sum += file.StoredSize;
  }
  sum += 1000u * static_cast<std::uint32_t>(info.Header.IconItemCount);
  if (info.Header.IniItemCount != 0) {
    sum += 1000;
  }
  if (info.Header.RegItemCount != 0) {
    sum += 1000;
  }
  return static_cast<std::int32_t>(sum);
}

TInstallForm::TInstallForm()
    : TSetupChildForm("TInstallForm"),
      undoLog_(Setup().Info.Header.ProductName.Str(), Setup().IsAdministrator) {
  borderStyle = BorderStyle::Dialog;
  color = clBtnFace;
  font = FontSpec{};  // 宋体, height -12, GB2312
  caption = "安装";
  SetClientSize(313, 113);

  StatusLabel = new TLabel(this, 8, 8, 297, 16, "");
  FilenameLabel = new TNewPathLabel(this, 8, 24, 297, 16);
  ProgressGauge = new TNewGauge(this, 8, 50, 297, 21);
  FontSpec gaugeFont;
  gaugeFont.name = "MS Sans Serif";
  gaugeFont.height = -11;
  gaugeFont.bold = true;
  gaugeFont.charset = DEFAULT_CHARSET;
  gaugeFont.color = clBlack;
  ProgressGauge->SetFont(gaugeFont);
  // A product beyond 2 GB wraps the sum below zero; the gauge then counts
  // up to its largest value instead of refusing to be made.
  const std::int32_t maximum = GaugeMaximum();
  ProgressGauge->SetMaxValue(maximum > 0 ? maximum : 0x7FFFFFFF);
  ProgressGauge->SetProgress(0);
  CancelButton = new TButton(this, 120, 81, 73, 23, "取消");
  CancelButton->SetCancel(true);
  CancelButton->onClick = [this] { Close(); };  // CancelButtonClick

  // Centred on the background window's client area.
  Form* main = Application::Get().MainForm();
  if (main != nullptr) {
    RECT r;
    GetClientRect(main->Handle(), &r);
    RECT own;
    GetWindowRect(Handle(), &own);
    left = std::max(0L, (r.left + r.right) / 2 - (own.right - own.left) / 2);
    top = std::max(0L, (r.top + r.bottom) / 2 - (own.bottom - own.top) / 2);
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

TInstallForm::~TInstallForm() = default;

void TInstallForm::AddProgress(std::uint32_t units) {
  const std::uint64_t sum = std::uint64_t{Progress()} + units;
  SetProgress(static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0x7FFFFFFF)));
}

std::uint32_t TInstallForm::Progress() {
  return static_cast<std::uint32_t>(ProgressGauge->Progress());
}

void TInstallForm::SetProgress(std::uint32_t value) {
  // Painted at once, and only when the bar or the percentage changes.
  // Past the gauge's largest value (a product beyond 2 GB) it stays full.
  ProgressGauge->ShowProgressNow(
      static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF)));
}

void TInstallForm::CheckForCancel() {
  if (CancelRequested) {
    throw SilentAbort();
  }
  Application::Get().ProcessMessages();
  if (CancelRequested) {
    throw SilentAbort();
  }
}

void TInstallForm::SetStatusText(CText text) {
  StatusLabel->ShowCaptionNow(text);
}

void TInstallForm::SetFilenameText(CText path) {
  FilenameLabel->ShowCaptionNow(path);
}

bool TInstallForm::AskForDisk(int disk, const std::string& fileName, std::string& dir) {
  if (qz::AskForDisk(disk, fileName, dir, ChooseFolder)) {
    return true;
  }
  // The prompt closes only after the user confirmed leaving setup: the run
  // ends as the user's cancel, not as a failure.
  CancelRequested = true;
  return false;
}

bool TInstallForm::CloseQuery() {
  if (Finished) {
    return true;
  }
  if (ConfirmExitSetup()) {
    CancelRequested = true;
  }
  return false;
}

void TInstallForm::RunInstallation() {
  bool installed = false;
  try {
    installed = RunInstallationSteps(*this);
  } catch (...) {
    // The rollback itself could not start: the program ends all the same.
    Setup().Outcome = TRunOutcome::kFailed;
    Application::Get().Terminate();
    throw;
  }
  if (!installed) {
    Setup().Outcome = CancelRequested ? TRunOutcome::kCancelled : TRunOutcome::kFailed;
    Application::Get().Terminate();
    return;
  }
  Setup().Outcome = TRunOutcome::kInstalled;
  Finished = true;
  Close();
  Form* main = Application::Get().MainForm();
  if (main != nullptr) {
    PostMessageA(main->Handle(), WM_NEXTSTAGE, 0, 0);
  }
}

}  // namespace qz
