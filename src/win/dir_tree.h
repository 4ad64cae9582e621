// Removing a directory with everything in it.
#pragma once

#include <string>

namespace qz {

// Deletes `dir` with all its files and subdirectories (read-only flags are
// cleared first); true when everything, `dir` included, was removed.  Never
// raises: what cannot be removed stays.
bool DeleteDirTree(const std::string& dir);

}  // namespace qz
