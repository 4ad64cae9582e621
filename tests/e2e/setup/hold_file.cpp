// qzholdbusy FILE READY: keeps FILE open without sharing, so that nobody
// can delete or replace it, then creates READY to say so and waits until it
// is ended.  The end-to-end tests use it for a file in use.
#include <windows.h>

#include "win/handles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  const qz::FileHandle held(CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) {
    return 1;
  }
  const qz::FileHandle ready(CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ready) {
    return 1;
  }
  Sleep(INFINITE);
  return 0;
}
