// RAII guard for the process error mode.
#pragma once

#include <windows.h>

namespace qz {

// Sets the process error mode for its lifetime and restores the previous one
// on every path out of the scope.
class ScopedErrorMode {
 public:
  explicit ScopedErrorMode(UINT mode) : previous_(SetErrorMode(mode)) {}
  ~ScopedErrorMode() { SetErrorMode(previous_); }
  ScopedErrorMode(const ScopedErrorMode&) = delete;
  ScopedErrorMode& operator=(const ScopedErrorMode&) = delete;

 private:
  UINT previous_;
};

}  // namespace qz
