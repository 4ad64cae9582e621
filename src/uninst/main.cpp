// DEDARU32.EXE, the uninstaller: "DEDARU32.EXE /U "data file" "log file"".
#include <windows.h>

#include <exception>
#include <memory>

#include "forms/application.h"
#include "uninst/progress_form.h"
#include "uninst/uninst_texts.h"
#include "uninst/uninstaller.h"
#include "win/environment.h"
#include "win/system_dll.h"

namespace {

// The run's boxes go through the application's box service, its progress
// into the progress window.
class TAppUninstallUi : public qz::TUninstallUi {
 public:
  int Box(const std::string& text, const std::string& caption, UINT flags) override {
    return qz::Application::Get().MessageBox(text, caption, flags);
  }
  int PlaybackBox(const std::string& text, const std::string& caption, UINT flags) override {
    return qz::Application::Get().MessageBoxWithoutOwner(text, caption, flags);
  }
  void SetTitle(const std::string& title) override {
    title_ = title;
    qz::Application::Get().SetTitle(title);
  }
  void ShowProgress(const std::string& text, std::size_t total) override {
    form_ = std::make_unique<qz::TUninstProgressForm>(title_, text, total);
    form_->Show();
    qz::Application::Get().ProcessMessages();
  }
  void SetProgress(std::size_t done) override {
    if (form_) {
      form_->SetProgress(done);
    }
    qz::Application::Get().ProcessMessages();
  }
  void HideProgress() override { form_.reset(); }

 private:
  std::string title_ = qz::kUninstCaption;
  std::unique_ptr<qz::TUninstProgressForm> form_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Libraries from the system directory only, as in setup: the uninstaller
  // is started from a copy in the Windows directory, but also by hand from
  // wherever it lies.
  qz::RestrictDllSearchToSystem();
  qz::Application& app = qz::Application::Get();
  app.SetTitle(qz::kUninstCaption);
  TAppUninstallUi ui;
  try {
    return qz::RunUninstaller(qz::CommandLineTail(), ui);
  } catch (const std::exception& e) {
    app.ShowException(e);
    return qz::ueNotAllRemoved;
  }
}
