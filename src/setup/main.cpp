// SETUP.EXE: the setup program's entry and exit.
#include <objbase.h>
#include <windows.h>

#include <exception>

#include "core/silent_abort.h"
#include "forms/application.h"
#include "setup/main_form.h"
#include "setup/startup.h"

namespace {

// COM for the whole run: shell links and the shell's folders need it.
class ComScope {
 public:
  ComScope() : result_(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Failed() const { return FAILED(result_); }

 private:
  HRESULT result_;
};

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
  ComScope com;
  if (com.Failed()) {
    qz::ShowExceptionBox("联合初始化失败");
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
