// Files and runs of the qzsetup tool for the command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qz::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `bytes` to `path`, making its directory first.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool named by $QZSETUP with `args` (a shell command line), with
// `env` assignments in front; stderr goes through `errFile`.
inline ToolResult RunQzsetup(const std::string& args, const std::filesystem::path& errFile,
                             const std::string& env = std::string()) {
  const char* tool = std::getenv("QZSETUP");
  EXPECT_NE(tool, nullptr) << "QZSETUP names the tool";
  const std::string command =
      env + " " + std::string(tool ? tool : "qzsetup") + " " + args + " 2>" + errFile.string();
  ToolResult r{-1, {}, {}};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return r;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    r.out.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errFile);
  return r;
}

}  // namespace qz::testing
