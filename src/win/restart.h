// Restarting the computer.
#pragma once

#include <functional>

namespace qz {

// Restarts Windows (on NT after enabling the shutdown privilege); when that
// cannot be done, tells the user to restart by hand: through `warn` when
// given, else in a box of its own (no owner, the system's caption).
// Returns whether the restart was started.
bool RebootWindows(const std::function<void(const char* text)>& warn = {});

inline constexpr char kRestartWarningText[] =
    "Setup was unable to restart the computer. Please do this manually.";

}  // namespace qz
