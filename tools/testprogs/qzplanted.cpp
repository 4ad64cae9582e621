// qzplanted.dll: a library that a test plants beside a program under the
// name of a library the program must not take from its own folder
// (VERSION.DLL, MPR.DLL, a C runtime).  When the system loads it, it
// appends its own path and a line end to C:\planted.log, so the test sees
// that it was loaded.  It exports, doing nothing, the functions a program
// may import from those libraries (qzplanted.def), so that a program that
// imports one of them still starts with it in place; and it needs no C
// runtime itself, as it may stand in for one.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID);
extern "C" int QzPlantedNothing();

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) {
    return TRUE;
  }
  char line[MAX_PATH + 2];
  DWORD length = GetModuleFileNameA(instance, line, MAX_PATH);
  line[length++] = '\r';
  line[length++] = '\n';
  const HANDLE log =
      CreateFileA("C:\\planted.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(log, line, length, &written, nullptr);
    CloseHandle(log);
  }
  return TRUE;
}

// Every export: never called by the tests, which only need the program to
// start (a stand-in called with the wrong arguments would not matter).
extern "C" int QzPlantedNothing() {
  return 0;
}
