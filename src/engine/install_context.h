// What the installing steps need from the installation window: the undo
// log, the progress gauge, the cancel check and the message boxes.  The
// window implements it; tests give a double of their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/format/undo_log.h"
#include "core/message_kind.h"

namespace qz {

class TInstallContext {
 public:
  virtual ~TInstallContext() = default;

  // The record of every change of this installation.
  virtual TUndoChanges& UndoLog() = 0;
  // Advances the gauge by `units` and repaints it at once.
  virtual void AddProgress(std::uint32_t units) = 0;
  // Lets window messages through; raises the silent abort when the user
  // has cancelled.
  virtual void CheckForCancel() = 0;
  // The boxes of the steps (the window shows them through DisplayMessage
  // and with it the application's message-box service).
  virtual int ShowMessage(const std::string& text, const std::string& caption, TMessageKind kind,
                          UINT flags) = 0;
};

}  // namespace qz
