/*
 * Carries out a run with nobody at the screen and keeps the log of boxes and decisions.
 * StartUnattendedServices replaces the application's box service and opens the log, so it belongs
 * ahead of the code whose boxes are to be logged or answered. RunUnattendedSetup then puts the
 * first choices through the same checks as the wizard, installs with a TUnattendedInstall as
 * context, and turns the outcome into an exit code. Its decisions are left in the shared setup
 * state for the exit code path to act on.
 */
#include "setup/unattended.h"

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/unattended.h"
#include "core/wizard_steps.h"
#include "engine/install_run.h"
#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "setup/wizard_checks.h"

namespace qz {

MessageBoxService LoggingBoxService(bool unattended) {
  // The flag is captured by value because the returned service outlives this call.
  return [unattended](HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    // Written before the box opens, so the log already holds the text while a real box waits for
    // its answer.
    RunLog().Write("Box" + (caption.empty() ? std::string() : " \"" + caption + "\"") + ": " +
                   text);
    const int answer = unattended ? UnattendedAnswer(flags)
                                  : Application::SystemMessageBox(owner, text, caption, flags);
    RunLog().Write("Answer: " + AnswerName(answer) + (unattended ? " (unattended)" : ""));
    return answer;
  };
}

void StartUnattendedServices(const TSetupState& s, const std::vector<std::string>& unknown) {
  // A silent run needs the service even without a log, to have its boxes answered; an interactive
  // run needs it only when there is a log to write to.
  if (s.Silent || !s.LogFile.empty()) {
    Application::Get().SetMessageBoxService(LoggingBoxService(s.Silent));
  }
  if (s.LogFile.empty()) {
    return;
  }
  try {
    RunLog().Open(s.LogFile);
  } catch (const std::exception& e) {
    throw Exception(FormatText("Setup cannot create the log file %s: %s", {s.LogFile, e.what()}));
  }
  RunLog().WriteHeader("Setup");
  RunLog().Write(std::string("Options: ") + (s.Silent ? "unattended" : "interactive") +
                 (s.NoRestart ? ", no restart" : "") + ", directory \"" + s.DirParam +
                 "\", group \"" + s.GroupParam + "\"");
  for (const std::string& option : unknown) {
    RunLog().Write("Unknown option ignored: " + option);
  }
}

// Reads the product name and the rights, so the setup information must be loaded before a context
// is made.
TUnattendedInstall::TUnattendedInstall()
    : undoLog_(Setup().Info.Header.ProductName.Str(), Setup().IsAdministrator) {}

bool TUnattendedInstall::AskForDisk(int disk, const std::string& fileName, std::string& dir) {
  throw Exception(
      FormatText("Disk %d is missing: %s was found neither in %s nor in the places tried before",
                 {disk, fileName, dir}));
}

int RunUnattendedSetup() {
  TSetupState& s = Setup();
  const TWizardSetup steps = WizardSetupOf(s);
  TFirstChoice first = FirstChoiceOf(s);
  LogIgnoredParams(s);
  // The check may rewrite first.dir, for example dropping a trailing backslash, which is why
  // AppDir is taken from it only afterwards. A skipped step uses its first choice unchecked.
  if (!StepIsSkipped(wsSelectDir, steps) && !CheckDirectory(first.dir)) {
    RunLog().Write("Destination directory refused: " + first.dir);
    s.Outcome = TRunOutcome::kFailed;
    return ecFailed;
  }
  if (!StepIsSkipped(wsSelectGroup, steps) && !CheckGroupName(first.group, false)) {
    RunLog().Write("Program group refused: " + first.group);
    s.Outcome = TRunOutcome::kFailed;
    return ecFailed;
  }
  s.AppDir = first.dir;
  s.GroupName = first.group;
  s.NoIconsChosen = false;
  RunLog().Write("Destination directory: " + s.AppDir);
  RunLog().Write("Program group: " + s.GroupName);

  TUnattendedInstall context;
  if (!RunInstallationSteps(context)) {
    s.Outcome = TRunOutcome::kFailed;
    return SetupExitCode(s.Outcome, s.RestartNeeded);
  }
  s.Outcome = TRunOutcome::kInstalled;
  for (const TRunItem& item : s.Info.RunItems) {
    RunLog().Write("Run item not started (unattended): " + ExpandConstants(item.ExePath.Str()) +
                   " " + ExpandConstants(item.Arguments.Str()));
  }
  if (s.RestartNeeded) {
    // Only recorded here; CleanUpAtExit performs the restart once its cleaning is done.
    s.RestartChosen = !s.NoRestart;
    RunLog().Write(s.RestartChosen ? "A restart completes the installation: restarting"
                                   : "A restart completes the installation: not restarting "
                                     "(/NORESTART)");
  }
  return SetupExitCode(s.Outcome, s.RestartNeeded);
}

}  // namespace qz
