/*
 * Binds engine helpers to this process by filling in the setup state or a message-box callback and
 * handing the rest to an overload of the same name. Nothing is cached here: AppDir, WinDir and the
 * header are read from Setup() at the moment of the call, so they must be filled in before that.
 */
#include "setup/install_services.h"

#include "core/error.h"
#include "engine/com_server.h"
#include "engine/inst_func.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "setup/startup.h"

namespace qz {

void RegisterComServer(const std::string& fileName) {
  // The second argument selects the engine's overload, so this is not recursion; the user's answer
  // goes back to it as the lambda's result.
  RegisterComServer(fileName, [](const std::string& text, UINT buttons) {
    return DisplayMessage(text, "", mkError, buttons);
  });
}

int TApplicationBoxContext::ShowMessage(CText text, CText caption, TMessageKind kind, UINT flags) {
  return DisplayMessage(text, caption, kind, flags);
}

int TApplicationBoxContext::ShowPlainMessage(const std::string& text, const std::string& caption,
                                             UINT flags) {
  return Application::Get().MessageBoxWithoutOwner(text, caption, flags);
}

void TApplicationBoxContext::ShowException(const std::string& text) {
  Application::Get().ShowException(Error(text));
}

TMessageBoxFn PlaybackMessageBox() {
  // The lambda captures nothing, so the returned function can outlive this call.
  return [](const std::string& text, const std::string& caption, UINT flags) {
    return Application::Get().MessageBoxWithoutOwner(text, caption, flags);
  };
}

bool PerformUndo(TUndoChanges& log, bool uninstalling) {
  return PerformUndo(log, uninstalling, PlaybackMessageBox());
}

TUninstallFiles ReserveUninstallFiles(TUndoChanges& undo) {
  return ReserveUninstallFiles(Setup().AppDir, undo);
}

bool RegisterUninstaller(const TUninstallFiles& files, TUndoChanges& undo) {
  const TInfoHeader& header = Setup().Info.Header;
  return RegisterUninstaller(header.ProductNameWithVersion.Str(),
                             header.HasOption(hoReplaceUninstallEntries), Setup().WinDir, files,
                             undo);
}

}  // namespace qz
