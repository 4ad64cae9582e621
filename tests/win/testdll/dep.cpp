// A library that another test library imports from: it lies in a folder of
// its own beside that library, so it is found only when the loader searches
// the folder of the library that needs it.
#include <windows.h>

extern "C" __declspec(dllexport) int QzTestDepValue();

extern "C" __declspec(dllexport) int QzTestDepValue() {
  return 1;
}
