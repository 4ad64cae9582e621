// The builder's working directory beside its output.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qz::tool {

// A directory for the work of one run beside `out`: hidden, named after
// `purpose` and the process.
inline std::filesystem::path TempDirBeside(const std::filesystem::path& out,
                                           const std::string& purpose) {
#ifdef _WIN32
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  return out.parent_path() /
         ("." + out.filename().u8string() + "." + purpose + "-" + std::to_string(pid));
}

// Removes the build directory unless the build was completed.
class TempDir {
 public:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    if (!kept_) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace qz::tool
