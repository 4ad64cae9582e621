// Unattended runs (/S) and the run log (/LOG=) of the setup program: every
// box passes through one service that writes it to the log and, in an
// unattended run, answers it as nobody is there to click; the run itself
// goes through the wizard's checks and the installation steps without a
// window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/install_context.h"
#include "forms/application.h"
#include "setup/install_services.h"

namespace qz {

struct TSetupState;

// The application's box service for a run with a log or unattended: the
// box and its answer go to the run log; the answer is the real box's, or
// UnattendedAnswer when `unattended`.
MessageBoxService LoggingBoxService(bool unattended);

// After the command line was read: installs LoggingBoxService when the run
// is unattended or logged, opens the run log (raising when it cannot be
// created) and writes its first entries (the program, the command line,
// Windows, the rights), the options and each option in `unknown` (ignored)
// to it.
void StartUnattendedServices(const TSetupState& s, const std::vector<std::string>& unknown);

// The installation's context without a window: the gauge is a number,
// nobody cancels, the boxes go through the application's service, and a
// disk that cannot be found is an error.
class TUnattendedInstall : public TApplicationBoxContext {
 public:
  TUnattendedInstall();

  TUndoChanges& UndoLog() override { return undoLog_; }
  void AddProgress(std::uint32_t units) override { progress_ += units; }
  std::uint32_t Progress() override { return progress_; }
  void SetProgress(std::uint32_t value) override { progress_ = value; }
  void CheckForCancel() override {}
  bool AskForDisk(int disk, const std::string& fileName, std::string& dir) override;

 private:
  TUndoChanges undoLog_;
  std::uint32_t progress_ = 0;
};

// The unattended run after start-up: the directory and group of the
// command line or the setup's defaults through the wizard's checks, the
// installation, and the restart decision (the question's default, Yes,
// unless /NORESTART).  Run items and the README are not started: they
// would show windows.  Returns the exit code.
int RunUnattendedSetup();

}  // namespace qz
