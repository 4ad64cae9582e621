// The installation helpers bound to the setup's process-wide state and to
// the application's message boxes.
#pragma once

#include <string>

#include "core/format/undo_log.h"
#include "engine/install_context.h"
#include "engine/uninstall_reg.h"
#include "win/message_box_fn.h"

namespace qz {

// Registers a self-registering library, asking with the installation's
// Retry/Ignore/Abort error box while it fails.
void RegisterComServer(const std::string& fileName);

// The installation's boxes through the application's message-box service:
// the steps' boxes with DisplayMessage, the exception box as the
// application shows it, the plain ones (the rollback's) with no owner.  The
// installation window and the unattended installation share them.
class TApplicationBoxContext : public TInstallContext {
 public:
  int ShowMessage(CText text, CText caption, TMessageKind kind, UINT flags) override;
  int ShowPlainMessage(const std::string& text, const std::string& caption, UINT flags) override;
  void ShowException(const std::string& text) override;
};

// The undo playback's boxes: through the application's message-box
// service, with no owner window.
TMessageBoxFn PlaybackMessageBox();

// PerformUndo with the playback's boxes.
bool PerformUndo(TUndoChanges& log, bool uninstalling);

// The uninstall registration for the current setup: the files in AppDir,
// the entry for ProductNameWithVersion with hoReplaceUninstallEntries.
TUninstallFiles ReserveUninstallFiles(TUndoChanges& undo);
bool RegisterUninstaller(const TUninstallFiles& files, TUndoChanges& undo);

}  // namespace qz
