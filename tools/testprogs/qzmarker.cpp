// qzmarker: leaves a trace of being started, for the end-to-end tests of
// run items and of documents opened through the shell.
//
//   qzmarker.exe [--box] LOG [ARGS...]
//       Appends its whole command line and CR LF to the file LOG (created
//       when missing).  With --box it then shows the command line in a
//       message box captioned "qzmarker" and ends when that is answered, so
//       that a robot can wait for the mark.  Exits with 0, or 1 when LOG
//       cannot be written.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  const bool box = argc > 1 && std::string(argv[1]) == "--box";
  const int logArg = box ? 2 : 1;
  if (argc <= logArg) {
    return 2;
  }
  const std::string line = std::string(GetCommandLineA()) + "\r\n";
  // Two markers may start at once: wait while the other has the log open.
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE log = CreateFileA(argv[logArg], FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_SHARING_VIOLATION) {
        return 1;
      }
      Sleep(50);
      continue;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    if (!ok || written != line.size()) {
      return 1;
    }
    if (box) {
      MessageBoxA(nullptr, GetCommandLineA(), "qzmarker", MB_OK);
    }
    return 0;
  }
  return 1;
}
