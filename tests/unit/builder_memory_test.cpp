// qzsetup build keeps its memory within its budget whatever the payload:
// a file of 512 MiB whose compressed data alone would be larger than the
// bound, and files of the largest size compressed in memory, built with
// the default budget; the peak resident set of the process is measured.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;

// Writes `size` bytes of which the first `noise` are incompressible: one
// random block of 64 KiB over and over, too far apart for deflate's 32 KiB
// window to see the repeats.  The rest is a hole (zeros).
void WriteNoise(const fs::path& path, std::uint64_t size, std::uint64_t noise, unsigned seed) {
  std::mt19937 random(seed);
  std::string block(64 * 1024, '\0');
  for (char& c : block) {
    c = static_cast<char>(random());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t done = 0; done < noise; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  out.close();
  fs::resize_file(path, size);
}

struct RunResult {
  int status = -1;
  long peakKiB = 0;
};

// Runs `argv` and measures its peak resident set size.
RunResult RunMeasured(std::vector<std::string> argv, const fs::path& output) {
  std::vector<char*> args;
  for (std::string& a : argv) {
    args.push_back(a.data());
  }
  args.push_back(nullptr);
  RunResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(output.c_str(), "w", stdout);
    if (out == nullptr || ::dup2(::fileno(stdout), 2) < 0) {
      ::_exit(127);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
  }
  return result;
}

TEST(BuilderMemoryTest, PeakMemoryStaysWithinTheBudgetWhateverThePayload) {
  const char* tool = std::getenv("QZSETUP");
  ASSERT_NE(tool, nullptr) << "QZSETUP names the tool";
  const fs::path root = fs::path(::testing::TempDir()) / ("qzmemory_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src");
  std::string manifest = "[setup]\nproduct_name = \"P\"\n";
  unsigned seed = 1;
  auto add = [&](const std::string& name, std::uint64_t size, std::uint64_t noise) {
    WriteNoise(root / "src" / name, size, noise, seed++);
    manifest += "[[files]]\nsource = \"src/" + name + "\"\ndest_path = \"{app}\\\\" + name + "\"\n";
  };
  // 448 MiB of compressed data in one file; files compressed whole hold
  // their input and output while they are compressed.
  add("HUGE.BIN", 512 * kMiB, 448 * kMiB);
  for (int i = 0; i < 4; ++i) {
    add("WHOLE" + std::to_string(i) + ".BIN", 32 * kMiB, 32 * kMiB);
  }
  { std::ofstream(root / "setup.toml", std::ios::binary) << manifest; }

  // The default budget of two threads is 256 MiB; the sanitizers add their
  // shadow memory, and their quarantine of freed blocks is kept small.
  const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=16").c_str(), 1);
  const RunResult r = RunMeasured({tool, "build", (root / "setup.toml").string(), "-o",
                                   (root / "OUT").string(), "--threads", "2", "--level", "1"},
                                  root / "output.txt");
  std::ifstream output(root / "output.txt");
  const std::string text((std::istreambuf_iterator<char>(output)),
                         std::istreambuf_iterator<char>());
  ASSERT_EQ(r.status, 0) << text;
  std::printf("peak resident set of the build: %ld KiB\n", r.peakKiB);
  std::uint64_t stored = 0;
  for (const auto& entry : fs::directory_iterator(root / "OUT")) {
    stored += entry.file_size();
  }
  EXPECT_GT(stored, 560 * kMiB) << "the payload compresses as little as it should";
  EXPECT_LT(static_cast<std::uint64_t>(r.peakKiB) * 1024, 384 * kMiB)
      << "peak resident set " << r.peakKiB << " KiB";
  if (!std::getenv("QZ_KEEP")) {
    fs::remove_all(root);
  }
}

}  // namespace
