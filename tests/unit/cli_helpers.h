// Files and runs of the qzsetup tool for the command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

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

// A test of the tool with a fresh directory of its own (PREFIX, the process
// and the test's name, under the test temporary directory), removed
// afterwards unless QZ_KEEP is set.  Run keeps the tool's standard error
// there.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            (prefix_ + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    if (!std::getenv("QZ_KEEP")) {
      std::filesystem::remove_all(root_);
    }
  }

  ToolResult Run(const std::string& args, const std::string& env = std::string()) {
    return RunQzsetup(args, root_ / "stderr.txt", env);
  }

  std::filesystem::path root_;

 private:
  std::string prefix_;
};

}  // namespace qz::testing
