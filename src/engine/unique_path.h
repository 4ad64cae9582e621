// Fresh names for the temporary directory and temporary files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win/win_file.h"

namespace qz {

// Seeds the names MakeUniquePath hands out (start-up seeds it from the clock).
void SeedUniquePaths(std::uint32_t seed);

// A fresh name "qz-XXXXX" + extension in `directory` that did not exist when
// it was tested.
std::string MakeUniquePath(const std::string& directory, const std::string& extension);

// Creates a fresh file "qz-XXXXX" + extension in `directory`, empty and open
// for writing in `file`, and returns its name.  The test for the name and the
// creation are one step (the file is created only when no such name
// exists), which also spares the file system a second look-up of a name
// that is not there.  Raises EInOutError when the file cannot be created.
std::string CreateUniqueFile(const std::string& directory, const std::string& extension,
                             std::optional<WinFile>& file);

// Whether a file can be made in `dir`: a fresh name is created (through the
// layer's file creation) and deleted again.
bool DirectoryWritable(const std::string& dir);

// Renames the file `from` to a fresh name "qz-XXXXX" + extension in
// `directory` and returns it; the rename itself tests the name.  Raises
// EInOutError when the file cannot be renamed (it then keeps its name).
std::string MoveToUniqueName(const std::string& from, const std::string& directory,
                             const std::string& extension);

}  // namespace qz
