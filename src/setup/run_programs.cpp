/*
 * Starts programs and documents for the end of setup and reports failures in a box instead of
 * throwing. StartRunItems expands the constants of each item and passes it to StartProgram, which
 * can wait while still handling window messages.
 */
#include "setup/run_programs.h"

#include <shellapi.h>

#include <vector>

#include "core/text.h"
#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "win/handles.h"

namespace qz {

std::string SystemErrorText(DWORD code) {
  char buffer[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, sizeof buffer, nullptr);
  // Turns "Access is denied.\r\n" into "Access is denied"; if the system has no text for the code,
  // n is 0 and the result is empty.
  while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.')) {
    --n;
  }
  return std::string(buffer, n);
}

void StartProgram(const std::string& path, const std::string& arguments, bool wait) {
  const std::string commandLine = QuoteIfSpaced(path) + " " + arguments;
  // CreateProcessA wants a writable, null-terminated command line. As no application name is
  // passed, the program is taken from its first token, which is why a path with blanks needs the
  // quotes.
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    // Read at once, before another call can overwrite it.
    const DWORD code = GetLastError();
    DisplayMessageFmt("不能运行可执行文件:\r\n%s\r\n\r\nError #%d: %s",
                      {commandLine, static_cast<unsigned long>(code), SystemErrorText(code)}, "",
                      mkFatal, 0);
    return;
  }
  KernelHandle process(info.hProcess);
  // Closing a handle does not stop the program; only the process handle is needed for the wait.
  KernelHandle(info.hThread).Close();
  if (wait) {
    // Messages are handled while the program runs, so setup's windows
    // repaint; the loop ends when the program has ended (or the wait fails).
    HANDLE handle = process.Get();
    // Messages already queued are handled before the first wait. With one handle, WAIT_OBJECT_0
    // means that the program ended and WAIT_OBJECT_0 + 1 that input arrived, so only the latter
    // repeats the loop.
    do {
      Application::Get().ProcessMessages();
    } while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) ==
             WAIT_OBJECT_0 + 1);
  }
}

void StartRunItems() {
  for (const TRunItem& item : Setup().Info.RunItems) {
    RunLog().Write("Run item: " + ExpandConstants(item.ExePath.Str()) + " " +
                   ExpandConstants(item.Arguments.Str()));
    StartProgram(ExpandConstants(item.ExePath.Str()), ExpandConstants(item.Arguments.Str()),
                 (item.RunFlags & rnNoWait) == 0);
  }
}

void OpenReadme(HWND owner, const std::string& fileName) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(owner, nullptr, fileName.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32; the result is not a real handle.
  if (result <= 32) {
    DisplayMessage("An error occurred while trying to open the README file.", "", mkFatal, 0);
  }
}

}  // namespace qz
