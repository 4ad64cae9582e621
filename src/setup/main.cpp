// SETUP.EXE: the setup program's entry and exit.
#include <windows.h>

#include <exception>
#include <memory>

#include "core/silent_abort.h"
#include "engine/inst_func.h"
#include "forms/application.h"
#include "setup/main_form.h"
#include "setup/startup.h"
#include "win/safe_dll.h"

namespace {

// Runs `step`; the silent abort ends it quietly, any other failure shows the
// error box.  Returns whether the step completed.
template <typename Step>
bool Guarded(Step step) {
  try {
    step();
    return true;
  } catch (const qz::SilentAbort&) {
    return false;
  } catch (const std::exception& e) {
    qz::ShowExceptionBox(e.what());
    return false;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Libraries loaded from here on come from the program's own folder and
  // the system, never from the current directory or the PATH (a DLL
  // planted in the folder a setup was downloaded to).
  qz::RestrictDllSearch(0x00001000 /* LOAD_LIBRARY_SEARCH_DEFAULT_DIRS */);
  // COM for the whole run: shell links and the shell's folders need it.
  std::unique_ptr<qz::TComInitialization> com;
  if (!Guarded([&com] { com = std::make_unique<qz::TComInitialization>(); })) {
    return 1;
  }
  qz::Application& app = qz::Application::Get();
  app.SetTitle("安装");
  if (!Guarded([] { qz::PrepareSetup(); })) {
    return 1;  // no window was made and nothing is left on disk
  }
  {
    qz::TMainForm mainForm;
    app.SetMainForm(&mainForm);
    app.Run();
  }
  return Guarded([] { qz::CleanUpAtExit(); }) ? 0 : 1;
}
