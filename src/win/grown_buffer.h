// The grown-buffer pattern for API calls that return either the number of
// bytes written or, when the buffer is too small, the size they need.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/text.h"

namespace qz {

// Calls `call(buffer, size)` with a buffer of `startSize` bytes, growing it
// to the size the call asks for until the answer fits.  No answer (the call
// returned 0) gives nothing.
template <typename Call>
std::optional<std::string> CallWithGrownBuffer(DWORD startSize, Call call) {
  std::string text(startSize, '\0');
  for (;;) {
    const DWORD n = call(text.data(), static_cast<DWORD>(text.size()));
    if (n == 0) {
      return std::nullopt;
    }
    const std::size_t before = text.size();
    if (FitLength(text, n)) {
      return text;
    }
    // A call that asks for no more than it had would spin forever.
    if (n <= before) {
      text.resize(before + 1);
    }
  }
}

}  // namespace qz
