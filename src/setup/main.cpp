// SETUP.EXE: the setup program's entry and exit.
#include <windows.h>

#include <exception>
#include <memory>

#include "core/silent_abort.h"
#include "core/unattended.h"
#include "engine/inst_func.h"
#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "setup/main_form.h"
#include "setup/startup.h"
#include "setup/unattended.h"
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
  // Libraries loaded from here on, by the program or by the system on its
  // behalf, come from the system directory only: never from the program's
  // own folder (where a downloaded setup lies beside whatever else was
  // downloaded), the current directory or the PATH.
  qz::RestrictDllSearchToSystem();
  // COM for the whole run: shell links and the shell's folders need it.
  std::unique_ptr<qz::TComInitialization> com;
  if (!Guarded([&com] { com = std::make_unique<qz::TComInitialization>(); })) {
    return qz::ecStartupFailed;
  }
  qz::Application& app = qz::Application::Get();
  app.SetTitle("安装");
  if (!Guarded([] { qz::PrepareSetup(); })) {
    // No window was made and nothing is left on disk.
    const int code = qz::Setup().SetupFilesDamaged ? qz::ecSetupDamaged : qz::ecStartupFailed;
    qz::RunLog().Write("Setup could not start; exit code " + std::to_string(code));
    return code;
  }
  qz::TSetupState& s = qz::Setup();
  int code = qz::ecFailed;
  if (s.Silent) {
    Guarded([&code] { code = qz::RunUnattendedSetup(); });
  } else {
    {
      qz::TMainForm mainForm;
      app.SetMainForm(&mainForm);
      app.Run();
    }
    code = qz::SetupExitCode(s.Outcome, s.RestartNeeded);
  }
  bool restartStarted = false;
  Guarded([&restartStarted] { restartStarted = qz::CleanUpAtExit(); });
  if (restartStarted) {
    code = qz::SetupExitCode(s.Outcome, s.RestartNeeded, true);
  }
  qz::RunLog().Write("Setup ends with exit code " + std::to_string(code));
  return code;
}
