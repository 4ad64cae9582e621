// The application object: the hidden application window that carries the
// title and the taskbar button, the forms of the program in creation order,
// the message loop, the exception box and the message-box service.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qz {

class Form;

// Shows a message box; the application's service can be replaced so tests
// can answer boxes and read their texts.
using MessageBoxService =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT flags)>;

class Application {
 public:
  // The one application object of the process.
  static Application& Get();

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The hidden application window; created on first use.
  HWND Handle();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Forms register themselves when created and leave when destroyed.
  const std::vector<Form*>& Forms() const { return forms_; }
  void AddForm(Form* form);
  void RemoveForm(Form* form);

  Form* MainForm() const { return mainForm_; }
  void SetMainForm(Form* form) { mainForm_ = form; }

  // Shows the main form and dispatches messages until Terminate.
  void Run();
  // Dispatches every pending message and returns.
  void ProcessMessages();
  // Waits for one message and dispatches it.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }

  void Minimize();
  void Restore();
  void BringToFront();
  bool Minimized() const;

  // The exception box: the message with a full stop added after a high last
  // byte, the application title as caption, the stop icon.
  void ShowException(const std::exception& e);
  // For catch blocks at the message-dispatch boundary, called inside the
  // handler: the exception being handled is shown, the silent abort dropped.
  void HandleCurrentException();

  // The message-box service: owned by the application window, modal for the
  // thread (the other top-level windows of the thread are disabled while it
  // is up), the previously active window activated again afterwards.
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);
  // A box of no window, through the same service (the owner passed to it
  // is nullptr); with the real one a plain system box whose caption is the
  // system's default when `caption` is empty.
  int MessageBoxWithoutOwner(const std::string& text, const std::string& caption, UINT flags);
  // Replaces the service (tests, unattended runs, the run log); an empty
  // function restores the real one.
  void SetMessageBoxService(MessageBoxService service);
  // The real service: for an owner as MessageBox shows it, without one as
  // MessageBoxWithoutOwner does.
  static int SystemMessageBox(HWND owner, const std::string& text, const std::string& caption,
                              UINT flags);

  // Events of the application window.
  std::function<void()> onActivate;  // the application became active
  std::function<void()> onRestore;   // the application was restored
  // Hooks see every message of the application window first; one that
  // returns true consumes it.
  using Hook = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam)>;
  int HookMainWindow(Hook hook);
  void UnhookMainWindow(int id);

 private:
  Application() = default;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT AppWndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  bool DispatchOne(MSG& msg);

  HWND handle_ = nullptr;
  std::string title_;
  std::vector<Form*> forms_;
  Form* mainForm_ = nullptr;
  bool terminated_ = false;
  MessageBoxService messageBox_;
  std::vector<std::pair<int, Hook>> hooks_;
  int nextHookId_ = 1;
};

// The thread's enabled, visible top-level windows other than `except` are
// disabled for the scope and enabled again afterwards (modal boxes and
// forms).
class TaskWindowsDisabled {
 public:
  explicit TaskWindowsDisabled(HWND except);
  ~TaskWindowsDisabled();
  TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
  TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

 private:
  std::vector<HWND> disabled_;
};

}  // namespace qz
