// Restarting the computer.
#pragma once

namespace qz {

// Restarts Windows (on NT after enabling the shutdown privilege); when that
// cannot be done, tells the user to restart by hand.
void RebootWindows();

}  // namespace qz
