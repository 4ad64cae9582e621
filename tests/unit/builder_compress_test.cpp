// qzsetup build's compression, run as a program: files compressed whole and
// in parts read back through the core's reader (the setup program's), the
// same bytes for any number of threads, the levels, and what the tool says
// it compresses with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "cli_helpers.h"
#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Text with numbers and, one block in four, noise: compressible, not to
// nothing.
std::string Mixed(std::size_t size, unsigned seed) {
  std::string s;
  s.reserve(size);
  unsigned x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 4 == 0) {
      for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        s += static_cast<char>(x >> 24);
      }
    } else {
      for (int i = 0; i < 60; ++i) {
        x = x * 1103515245u + 12345u;
        s += "word" + std::to_string(x % 97) + (i % 12 == 11 ? "\r\n" : " ");
      }
    }
  }
  s.resize(size);
  return s;
}

// Bytes from a seed: noise (`words` false) or words and spaces only.
std::string Uniform(std::size_t size, unsigned seed, bool words) {
  std::string s;
  s.reserve(size + 8);
  unsigned x = seed * 2654435761u + 7;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    if (words) {
      s += "w" + std::to_string((x >> 16) % 5000) + " ";
    } else {
      s += static_cast<char>(x >> 24);
    }
  }
  s.resize(size);
  return s;
}

// The disk files of an output directory, for the core's reader.
class DirectoryDisks : public TDiskOpener {
 public:
  explicit DirectoryDisks(fs::path dir) : dir_(std::move(dir)) {}
  std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) override {
    return std::make_unique<StdFile>((dir_ / ("SETUP." + std::to_string(disk))).string(),
                                     StdFile::Mode::kRead);
  }

 private:
  fs::path dir_;
};

constexpr std::size_t kMiB = 1 << 20;

class BuilderCompressTest : public testing::ToolTest {
 protected:
  BuilderCompressTest() : ToolTest("qzcompress_") {}

  // Writes the sources and a manifest that installs each as {app}\NAME.
  void WriteProduct(const std::map<std::string, std::string>& files) {
    std::string manifest = "[setup]\nproduct_name = \"P\"\n";
    for (const auto& [name, bytes] : files) {
      WriteFile(root_ / "src" / name, bytes);
      manifest += "[[files]]\nsource = \"src/" + name + "\"\ndest_path = \"{app}\\\\" + name +
                  "\"\nsource_time = 2001-09-09T01:46:40\n";
    }
    WriteFile(root_ / "setup.toml", manifest);
    files_ = files;
  }

  testing::ToolResult Build(const std::string& out, const std::string& options) {
    return Run("build " + (root_ / "setup.toml").string() + " -o " + (root_ / out).string() + " " +
               options);
  }

  // Every file of the build in `out` read back as setup reads it, and
  // compared with its source; returns the setup information.
  TSetupInfo CheckReadsBack(const std::string& out) {
    StdFile setup0((root_ / out / "SETUP.0").string(), StdFile::Mode::kRead);
    TSetupInfo info = LoadSetupInfo(setup0);
    DirectoryDisks disks(root_ / out);
    TFileDataSource source(disks);
    EXPECT_EQ(info.FileItems.size(), files_.size());
    for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
      const std::string name = info.FileItems[i].DestPath.Str().substr(6);  // after {app}\.
      MemorySink sink;
      CopyFileData(source, info.FileItems[i], info.FileDataItems[i], sink);
      EXPECT_TRUE(sink.Bytes() == files_[name]) << out << ": " << name << " differs";
    }
    return info;
  }

  std::map<std::string, std::string> Outputs(const std::string& out) {
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::directory_iterator(root_ / out)) {
      result[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return result;
  }

  // The item of the file installed as {app}\NAME.
  static std::size_t IndexOf(const TSetupInfo& info, const std::string& name) {
    for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
      if (info.FileItems[i].DestPath.Str() == "{app}\\" + name) {
        return i;
      }
    }
    ADD_FAILURE() << name << " not in the setup";
    return 0;
  }

  std::map<std::string, std::string> files_;
};

// With a budget of 8 MiB, files over 1 MiB go in parts of 1 MiB.
TEST_F(BuilderCompressTest, TheSameBytesForAnyNumberOfThreadsAndReadBackBySetup) {
  std::string program = testing::MakePeImage(false, 0x00020001, 0x00000005);
  program += Mixed(kMiB + kMiB / 2, 9);  // the version resource lies in the first part
  const std::string large = Mixed(3 * kMiB + kMiB / 2, 1);
  WriteProduct({
      {"LARGE.BIN", large},
      {"LARGE2.BIN", large},  // identical: one piece for both
      {"LIMIT.BIN", Mixed(kMiB, 2)},
      {"OVER.BIN", Mixed(kMiB + 1, 3)},  // a last part of one byte
      // Parts that end in stored blocks, and parts of Huffman codes only.
      {"NOISE.BIN", Uniform(2 * kMiB + kMiB / 3, 10, false)},
      {"WORDS.BIN", Uniform(3 * kMiB + 77, 11, true)},
      {"PROGRAM.EXE", program},
      {"EMPTY.TXT", ""},
      {"A.TXT", Mixed(70000, 4)},
      {"B.TXT", Mixed(300, 5)},
  });
  const std::string options = "--memory 8 --disk-size 1000000 --threads ";
  for (const char* threads : {"1", "2", "5"}) {
    const testing::ToolResult r = Build(std::string("OUT") + threads, options + threads);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  ASSERT_EQ(Build("AGAIN", options + "2").status, 0);
  const auto one = Outputs("OUT1");
  EXPECT_GT(one.size(), 4u) << "several disks";
  EXPECT_EQ(Outputs("OUT2"), one);
  EXPECT_EQ(Outputs("OUT5"), one);
  EXPECT_EQ(Outputs("AGAIN"), one);

  const TSetupInfo info = CheckReadsBack("OUT1");
  const std::size_t a = IndexOf(info, "LARGE.BIN");
  const std::size_t b = IndexOf(info, "LARGE2.BIN");
  EXPECT_EQ(info.FileDataItems[a].DataOffset, info.FileDataItems[b].DataOffset);
  EXPECT_EQ(info.FileDataItems[a].FirstDisk, info.FileDataItems[b].FirstDisk);
  EXPECT_GT(info.FileDataItems[a].LastDisk, info.FileDataItems[a].FirstDisk);
  EXPECT_LT(+info.FileItems[a].StoredSize, large.size() * 9 / 10);
  const TFileItem& exe = info.FileItems[IndexOf(info, "PROGRAM.EXE")];
  ASSERT_TRUE(exe.VersionFlags & vfHasVersion);
  EXPECT_EQ(+exe.VersionMS, 0x00020001u);
  EXPECT_EQ(+exe.VersionLS, 0x00000005u);

  // The default budget compresses all of these whole; they read back too.
  ASSERT_EQ(Build("DEFAULT", "").status, 0);
  CheckReadsBack("DEFAULT");
}

TEST_F(BuilderCompressTest, LevelsFromStoredToSmallest) {
  WriteProduct({{"PARTS.BIN", Mixed(3 * kMiB, 6)}, {"WHOLE.TXT", Mixed(kMiB / 2, 7)}});
  std::map<int, std::pair<std::uint32_t, std::uint32_t>> stored;  // parts, whole
  for (const int level : {0, 1, 6, 9, 12}) {
    SCOPED_TRACE(level);
    const std::string out = "L" + std::to_string(level);
    const testing::ToolResult r = Build(out, "--memory 8 --level " + std::to_string(level));
    ASSERT_EQ(r.status, 0) << r.err;
    const TSetupInfo info = CheckReadsBack(out);
    stored[level] = {+info.FileItems[IndexOf(info, "PARTS.BIN")].StoredSize,
                     +info.FileItems[IndexOf(info, "WHOLE.TXT")].StoredSize};
  }
  // Level 0 stores: a little more than the contents.
  EXPECT_GT(stored[0].first, 3 * kMiB);
  EXPECT_GT(stored[0].second, kMiB / 2);
  EXPECT_LT(stored[1].first, stored[0].first * 9 / 10);
  EXPECT_LT(stored[1].second, stored[0].second * 9 / 10);
  for (const auto& [smaller, larger] : {std::pair{6, 1}, std::pair{9, 6}, std::pair{12, 9}}) {
    EXPECT_LE(stored[smaller].first, stored[larger].first) << smaller;
    EXPECT_LE(stored[smaller].second, stored[larger].second) << smaller;
  }
#ifndef QZ_EXPECT_LIBDEFLATE
  // Parts are zlib's, which goes no further than 9.
  EXPECT_EQ(stored[12].first, stored[9].first);
#endif
}

TEST_F(BuilderCompressTest, SaysWhatCompresses) {
#ifdef QZ_EXPECT_LIBDEFLATE
  const std::string name = "libdeflate ";
  const std::string partLevel = "(level 12)\n";
#else
  const std::string name = "zlib ";
  const std::string partLevel = "(level 9)\n";  // zlib stops at 9
#endif
  const testing::ToolResult version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("compression: " + name), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("large files in parts: " + name), std::string::npos) << version.out;

  WriteProduct({{"A.TXT", "a"}});
  const testing::ToolResult r = Build("OUT", "--level 12");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("compressed with " + name), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; files over 32 MiB in parts by " + name), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(partLevel), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qz
