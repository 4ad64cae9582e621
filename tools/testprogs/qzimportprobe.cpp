// qzimportprobe.exe: a console program that imports VERSION.DLL and
// MPR.DLL as SETUP.EXE once did, and ends with 0.  A test starts it beside
// copies of qzplanted.dll under those names to see that the system loads
// DLLs planted beside a program that imports them: the other programs'
// runs, which must not load them, prove nothing where this one does not.
#include <windows.h>

int main() {
  // The addresses are taken, not called: the imports are what counts.
  const void* volatile imports[] = {
      reinterpret_cast<const void*>(&GetFileVersionInfoSizeA),
      reinterpret_cast<const void*>(&WNetGetConnectionA),
  };
  return imports[0] != nullptr && imports[1] != nullptr ? 0 : 1;
}
