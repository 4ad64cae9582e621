// qzholdfile: keeps a file open without sharing, so that no other process
// can open, replace or delete it, for the end-to-end tests of busy files.
//
//   qzholdfile.exe FILE READY RELEASE
//       Opens the existing FILE for reading with no sharing, then creates
//       the file READY and holds FILE open until the file RELEASE exists
//       (looked for every 100 ms, for at most ten minutes).  Exits with 0,
//       or 1 when FILE cannot be opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: qzholdfile FILE READY RELEASE\n", stderr);
    return 2;
  }
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "qzholdfile: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) {
    CloseHandle(ready);
  }
  for (int i = 0; i < 6000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  CloseHandle(held);
  return 0;
}
