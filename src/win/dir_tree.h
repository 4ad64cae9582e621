// Removing a directory with everything in it.
#pragma once

#include <string>

namespace qz {

// Deletes `dir` with all its files and subdirectories (read-only flags are
// cleared first); true when everything, `dir` included, was removed.  Never
// raises: what cannot be removed stays.  A junction or symbolic link (an
// entry with FILE_ATTRIBUTE_REPARSE_POINT), `dir` itself included, is
// removed as a link and never entered: what it leads to is left alone.
bool DeleteDirTree(const std::string& dir);

}  // namespace qz
