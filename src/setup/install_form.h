// The installation window: status text, the file being worked on, the
// progress gauge and Cancel.  It runs the installation and is the steps'
// way to the user (TInstallContext).
#pragma once

#include <cstdint>
#include <string>

#include "core/format/undo_log.h"
#include "engine/install_context.h"
#include "setup/child_form.h"
#include "setup/install_services.h"

namespace qz {

class TButton;
class TLabel;
class TNewGauge;
class TNewPathLabel;

class TInstallForm : public TSetupChildForm, public TApplicationBoxContext {
 public:
  TInstallForm();  // FormCreate
  ~TInstallForm() override;

  // Runs the installation.  On success the window may close, is closed and
  // the flow is told to go on (WM_NEXTSTAGE to the main form); after a
  // failure or a cancel everything is rolled back and the application is
  // asked to end.
  void RunInstallation();

  // The gauge's maximum: every file's stored size, 1000 per icon, 1000 for
  // the INI and 1000 for the registry step when there are such items
  // (32-bit arithmetic, as the gauge counts).
  static std::int32_t GaugeMaximum();

  bool Finished = false;
  bool CancelRequested = false;

  TLabel* StatusLabel = nullptr;
  TNewPathLabel* FilenameLabel = nullptr;
  TNewGauge* ProgressGauge = nullptr;
  TButton* CancelButton = nullptr;

  // TInstallContext
  TUndoChanges& UndoLog() override { return undoLog_; }
  void AddProgress(std::uint32_t units) override;
  std::uint32_t Progress() override;
  void SetProgress(std::uint32_t value) override;
  void CheckForCancel() override;
  void SetStatusText(CText text) override;
  void SetFilenameText(CText path) override;
  bool AskForDisk(int disk, const std::string& fileName, std::string& dir) override;

 protected:
  bool CloseQuery() override;  // FormCloseQuery

 private:
  TUndoChanges undoLog_;
};

}  // namespace qz
