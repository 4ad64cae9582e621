// What the installing steps need from the installation window: the undo
// log, the progress gauge, the cancel check and the message boxes.  The
// window implements it; tests give a double of their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/c_text.h"
#include "core/format/undo_log.h"
#include "core/message_kind.h"
#include "core/startup_rules.h"
#include "engine/run_log.h"

namespace qz {

class TInstallContext {
 public:
  virtual ~TInstallContext() = default;

  // The record of every change of this installation.
  virtual TUndoChanges& UndoLog() = 0;
  // Advances the gauge by `units` and repaints it at once.
  virtual void AddProgress(std::uint32_t units) = 0;
  // The gauge's value, and setting it back to an earlier one (a file whose
  // data turned out damaged takes back what its reading added).
  virtual std::uint32_t Progress() = 0;
  virtual void SetProgress(std::uint32_t value) = 0;
  // Lets window messages through; raises the silent abort when the user
  // has cancelled.
  virtual void CheckForCancel() = 0;
  // The boxes of the steps (the window shows them through DisplayMessage
  // and with it the application's message-box service).
  virtual int ShowMessage(CText text, CText caption, TMessageKind kind, UINT flags) = 0;

  // The status text above the file name ("正在文件解压..." and the like).
  virtual void SetStatusText(CText /*text*/) {}
  // The destination path of the file being worked on; empty clears it.
  virtual void SetFilenameText(CText /*path*/) {}
  // Asks the user for the folder that holds disk file `fileName` (SETUP.n)
  // of disk `disk`, starting from `dir`.  True with `dir` changed when the
  // user pointed to it; false when the user cancelled.
  virtual bool AskForDisk(int /*disk*/, const std::string& /*fileName*/, std::string& /*dir*/) {
    return false;
  }
  // A plain box with exactly these MB_* flags (no icon or caption added)
  // and no owner window; the undo playback reports through it.
  virtual int ShowPlainMessage(const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
  }
  // An entry of the run log (/LOG=): what the steps did and decided.
  virtual void Log(std::string_view text) { RunLog().Write(text); }
  // The exception box for a failure that no step handled: the text with a
  // full stop after a high last byte, the application's title as caption,
  // the stop icon, an OK button.
  virtual void ShowException(const std::string& text) {
    ShowPlainMessage(ExceptionBoxText(text), "", MB_OK | MB_ICONSTOP);
  }
};

}  // namespace qz
