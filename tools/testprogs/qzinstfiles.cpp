// Runs the file step of a built setup without a window, for the benchmark:
//   qzinstfiles SETUPDIR APPDIR
// Loads SETUPDIR\SETUP.0, installs every file item into APPDIR ({app}) from
// the disk files beside it, and prints the time of the file step in
// milliseconds and the peak working set in KiB:
//   files_ms=1234 peak_kib=5678
// A box the step would show is printed instead and answered with Abort.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench_figures.h"
#include "core/format/errors.h"
#include "core/format/setup_info.h"
#include "core/silent_abort.h"
#include "core/text.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/unique_path.h"
#include "win/win_file.h"

namespace {

class ConsoleContext : public qz::TInstallContext {
 public:
  qz::TUndoChanges& UndoLog() override { return log_; }
  void AddProgress(std::uint32_t units) override { progress_ += units; }
  std::uint32_t Progress() override { return progress_; }
  void SetProgress(std::uint32_t value) override { progress_ = value; }
  void CheckForCancel() override {}
  int ShowMessage(qz::CText text, qz::CText caption, qz::TMessageKind, UINT) override {
    std::fprintf(stderr, "box: %s: %s\n", caption.c_str(), text.c_str());
    return IDABORT;
  }

 private:
  qz::TUndoChanges log_{"bench", false};
  std::uint32_t progress_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qzinstfiles SETUPDIR APPDIR\n");
    return 2;
  }
  try {
    qz::TSetupState& s = qz::Setup();
    s.SourceDir = qz::StripTrailingBackslash(argv[1]);
    s.AppDir = qz::StripTrailingBackslash(argv[2]);
    qz::SeedUniquePaths(GetTickCount());
    {
      qz::WinFile info(qz::EnsureTrailingBackslash(s.SourceDir) + "SETUP.0",
                       qz::WinFile::Mode::kReadShareRead);
      s.Info = qz::LoadSetupInfo(info);
    }
    ConsoleContext context;
    const qz::bench::TStepTimer timer;
    qz::MakeDirPath(context, s.AppDir, 0);
    qz::InstallFiles(context);
    timer.Print();
    return 0;
  } catch (const qz::SilentAbort&) {
    std::fprintf(stderr, "aborted\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
  }
  return 1;
}
