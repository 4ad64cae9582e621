#include "engine/unique_path.h"

#include <random>

#include "core/startup_rules.h"
#include "win/path_attributes.h"

namespace qz {
namespace {

// Only MakeUniquePath draws from it.
std::minstd_rand& Random() {
  static std::minstd_rand generator;
  return generator;
}

}  // namespace

void SeedUniquePaths(std::uint32_t seed) {
  Random().seed(seed);
}

std::string MakeUniquePath(const std::string& directory, const std::string& extension) {
  const auto start = static_cast<std::uint32_t>(Random()() & ((1u << 25) - 1));
  return MakeUniquePathFrom(directory, extension, start,
                            [](const std::string& path) { return PathPresent(path); });
}

}  // namespace qz
