// Fresh names for the temporary directory and temporary files.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

// Seeds the names MakeUniquePath hands out (start-up seeds it from the clock).
void SeedUniquePaths(std::uint32_t seed);

// A fresh name "qz-XXXXX" + extension in `directory` that did not exist when
// it was tested.
std::string MakeUniquePath(const std::string& directory, const std::string& extension);

}  // namespace qz
