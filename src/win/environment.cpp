/*
 * Reads environment variables and the process's command line, fetched afresh on each call, so no
 * state is kept.
 */
#include "win/environment.h"

#include <windows.h>

#include "core/text.h"
#include "win/grown_buffer.h"

namespace qz {

std::string ReadEnvironmentVar(const std::string& name) {
  return CallWithGrownBuffer(255,
                             [&](char* buf, DWORD size) {
                               // Returns the length without the terminator on success, but the
                               // size needed, terminator included, when `buf` is too small.
                               return GetEnvironmentVariableA(name.c_str(), buf, size);
                             })
      .value_or(std::string());
}

std::string CommandLineTail() {
  return CommandLineTailOf(GetCommandLineA());
}

int CommandParamCount() {
  return CountParams(CommandLineTail());
}

std::string CommandParam(int index) {
  if (index == 0) {
    char buf[MAX_PATH];
    // On failure `n` is 0, which gives an empty string.
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return std::string(buf, n);
  }
  return ParamAt(CommandLineTail(), index);
}

}  // namespace qz
