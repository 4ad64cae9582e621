// One run of the uninstaller: check the command line, read the log, ask,
// play the log back in uninstall mode, leave nothing behind, report.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace qz {

// What the run shows the user.  The program implements it with the
// application's boxes and the progress window; tests answer it themselves.
class TUninstallUi {
 public:
  virtual ~TUninstallUi() = default;
  // A message box (IDOK .. IDNO).
  virtual int Box(const std::string& text, const std::string& caption, UINT flags) = 0;
  // A box of the log's playback (a record that failed, the shared-file
  // question): the program shows it with no owner window.
  virtual int PlaybackBox(const std::string& text, const std::string& caption, UINT flags) {
    return Box(text, caption, flags);
  }
  // The application title, once the log names the product.
  virtual void SetTitle(const std::string& title) = 0;
  // The progress window appears with `text` and its gauge at 0 of `total`.
  virtual void ShowProgress(const std::string& text, std::size_t total) = 0;
  // `done` of the records are played back.
  virtual void SetProgress(std::size_t done) = 0;
  virtual void HideProgress() = 0;
};

// Runs the uninstaller on the command-line tail `commandTail` (the
// parameters after the program name) and returns its exit code
// (TUninstallExitCode).
int RunUninstaller(const std::string& commandTail, TUninstallUi& ui);

// The name of the mutex that lets one uninstaller at a time work on the log
// `logFile`: the same for every spelling of the same path (letter case,
// relative or full), and for every session of the machine where there are
// several (MachineWideObjectName).
std::string UninstallMutexName(const std::string& logFile);

}  // namespace qz
