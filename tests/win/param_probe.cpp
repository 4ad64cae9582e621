// Prints what the command-line routines see, one line each, for tests that
// start this program with a command line of their choice.
#include <cstdio>

#include "win/environment.h"

int main() {
  std::printf("param0=%s\n", qz::CommandParam(0).c_str());
  const int count = qz::CommandParamCount();
  std::printf("count=%d\n", count);
  for (int i = 1; i <= count; ++i) {
    std::printf("param%d=%s\n", i, qz::CommandParam(i).c_str());
  }
  return 0;
}
