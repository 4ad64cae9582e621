/*
 * Makes fresh names by drawing a random start number and passing it to MakeUniquePathFrom with a
 * callback that answers true when a candidate is taken. The callbacks differ in their test: a
 * look-up, creating the file, or renaming one to that name. They share one generator, which
 * SeedUniquePaths sets; unseeded, it gives the same sequence in each run.
 */
#include "engine/unique_path.h"

#include <exception>
#include <optional>
#include <random>

#include "core/format/errors.h"
#include "core/startup_rules.h"
#include "win/path_attributes.h"
#include "win/system_calls.h"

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
  // Keeps the low 25 bits, so the start lies in 0 to 33554431.
  const auto start = static_cast<std::uint32_t>(Random()() & ((1u << 25) - 1));
  return MakeUniquePathFrom(directory, extension, start,
                            [](const std::string& path) { return PathPresent(path); });
}

std::string CreateUniqueFile(const std::string& directory, const std::string& extension,
                             std::optional<WinFile>& file) {
  const auto start = static_cast<std::uint32_t>(Random()() & ((1u << 25) - 1));
  return MakeUniquePathFrom(directory, extension, start, [&file](const std::string& path) {
    try {
      file.emplace(path, WinFile::Mode::kCreateNew);
      return false;
    } catch (const EInOutError& e) {
      // A directory of that name refuses the file with "access denied".
      if (e.Code() == ERROR_FILE_EXISTS || e.Code() == ERROR_ALREADY_EXISTS ||
          (e.Code() == ERROR_ACCESS_DENIED && PathPresent(path))) {
        // Counts the name as taken; errors that another name would not cure leave through the
        // rethrow below.
        return true;
      }
      throw;
    }
  });
}

std::string MoveToUniqueName(const std::string& from, const std::string& directory,
                             const std::string& extension) {
  const auto start = static_cast<std::uint32_t>(Random()() & ((1u << 25) - 1));
  return MakeUniquePathFrom(directory, extension, start, [&from](const std::string& path) {
    if (SysMoveFile(from, path)) {
      return false;
    }
    // Read at once, before another call can replace the thread's error code.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      return true;
    }
    ThrowInOutError(code);
  });
}

bool DirectoryWritable(const std::string& dir) {
  try {
    std::optional<WinFile> file;
    const std::string probe = CreateUniqueFile(dir, ".tmp", file);
    // Ends the open file first, since Windows may refuse or put off deleting a file still in use.
    file.reset();
    DeleteFileA(probe.c_str());  // a failed delete is not an error
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qz
