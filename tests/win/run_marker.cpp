// Started by the run-item tests: writes its whole command line into the
// file named by QZ_MARKER.  With QZ_MARKER_EVENT set it first waits (at
// most 30 s) for that event, so a test can tell whether its starter waited.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main() {
  if (const char* event = std::getenv("QZ_MARKER_EVENT")) {
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, event);
    if (go != nullptr) {
      WaitForSingleObject(go, 30000);
      CloseHandle(go);
    }
  }
  const char* marker = std::getenv("QZ_MARKER");
  if (marker == nullptr) {
    return 2;
  }
  HANDLE file =
      CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 3;
  }
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  CloseHandle(file);
  return 0;
}
