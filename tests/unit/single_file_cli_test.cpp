// qzsetup build --single-file and qzsetup inspect single, run as a program
// on the sample product with stand-ins for the loader and the setup program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "core/format/single_file.h"
#include "core/format/stream.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

using Result = testing::ToolResult;
using testing::ReadFile;
using testing::WriteFile;

// Runs the tool on the sample manifest. SetUp writes the loader and setup program for each test,
// BuildSingle puts the command line together, and every output goes under root_ in a directory
// named by the test.
class SingleFileCliTest : public testing::ToolTest {
 protected:
  SingleFileCliTest() : ToolTest("qzsingle_") {}

  void SetUp() override {
    ToolTest::SetUp();
    const char* source = std::getenv("QZ_SOURCE_DIR");
    // A fatal failure here ends SetUp and keeps the test body from running; without it a null
    // pointer would go into fs::path.
    ASSERT_NE(source, nullptr) << "QZ_SOURCE_DIR names the source tree";
    manifest_ = fs::path(source) / "examples" / "sample" / "setup.toml";
    WriteFile(root_ / "LOADER.EXE", "MZ loader stand-in " + std::string(300, 'L'));
    WriteFile(root_ / "SETUP.EXE", "MZ setup stand-in " + std::string(500, 'S'));
  }
  // The sample built as the single file OUT/NAME.EXE with `options` added.
  Result BuildSingle(const std::string& out, const std::string& options,
                     const std::string& env = "QZSETUP_LOADER=") {
    // The default `env` empties QZSETUP_LOADER, so a loader set in the caller's own environment
    // cannot hide a missing --loader.
    return Run("build " + manifest_.string() + " -o " + (root_ / out).string() + " --setup-exe " +
                   (root_ / "SETUP.EXE").string() + " --single-file NAME.EXE " + options,
               env);
  }

  // The leading blank lets the option be appended directly to a command line.
  std::string Loader() const { return " --loader " + (root_ / "LOADER.EXE").string(); }

  fs::path manifest_;
};

// The single file holds the loader, the setup program, the disk build's
// SETUP.1 and SETUP.0 byte for byte, and nothing else is written.
TEST_F(SingleFileCliTest, HoldsExactlyWhatTheDiskBuildWrites) {
  const Result single = BuildSingle("ONE", Loader());
  ASSERT_EQ(single.status, 0) << single.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(root_ / "ONE")) {
    written.push_back(entry.path().filename().string());
  }
  // The whole directory listing is compared, so a leftover SETUP.0, SETUP.1 or temporary file
  // fails the test.
  EXPECT_EQ(written, std::vector<std::string>{"NAME.EXE"});

  // The same manifest built as disk files gives the reference for the data and information parts.
  const Result disks = Run("build " + manifest_.string() + " -o " + (root_ / "DISKS").string());
  ASSERT_EQ(disks.status, 0) << disks.err;

  const std::string bytes = ReadFile(root_ / "ONE" / "NAME.EXE");
  MemorySource source(bytes);
  const TSingleFileTrailer t = ReadSingleFileTrailer(source);
  // The trailer has no entry for the loader: it is whatever stands in front of the setup program.
  EXPECT_EQ(bytes.substr(0, t.Setup.Offset), ReadFile(root_ / "LOADER.EXE"));
  EXPECT_EQ(bytes.substr(t.Setup.Offset, t.Setup.Size), ReadFile(root_ / "SETUP.EXE"));
  EXPECT_EQ(bytes.substr(t.Data.Offset, t.Data.Size), ReadFile(root_ / "DISKS" / "SETUP.1"));
  EXPECT_EQ(bytes.substr(t.Info.Offset, t.Info.Size), ReadFile(root_ / "DISKS" / "SETUP.0"));

  const Result inspect = Run("inspect single " + (root_ / "ONE" / "NAME.EXE").string());
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_NE(inspect.out.find("\"valid\": true"), std::string::npos) << inspect.out;
  // The command line is quoted inside a JSON string, so each quote appears in the output as a
  // backslash and a quote. The information offset comes before the data offset, the reverse of
  // their order in the file.
  EXPECT_NE(inspect.out.find("/SL \\\"" + (root_ / "ONE" / "NAME.EXE").string() + "\\\" " +
                             std::to_string(t.Info.Offset) + " " + std::to_string(t.Data.Offset)),
            std::string::npos)
      << inspect.out;
}

TEST_F(SingleFileCliTest, IsReproducibleAndTakesTheLoaderFromTheEnvironment) {
  ASSERT_EQ(BuildSingle("A", Loader()).status, 0);
  const Result b = BuildSingle("B", "", "QZSETUP_LOADER=" + (root_ / "LOADER.EXE").string());
  ASSERT_EQ(b.status, 0) << b.err;
  // The two builds differ in output directory and in how the loader is named, so neither may leave
  // a trace in the file.
  EXPECT_EQ(ReadFile(root_ / "A" / "NAME.EXE"), ReadFile(root_ / "B" / "NAME.EXE"));
}

// Damage found by inspect: a flipped byte in each part, a cut file.
TEST_F(SingleFileCliTest, InspectReportsDamage) {
  ASSERT_EQ(BuildSingle("OUT", Loader()).status, 0);
  const std::string good = ReadFile(root_ / "OUT" / "NAME.EXE");
  MemorySource source(good);
  const TSingleFileTrailer t = ReadSingleFileTrailer(source);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // Works on a copy, so the cases stay independent. XOR with a nonzero value is sure to change the
  // byte.
  auto flip = [&](std::uint32_t at) {
    std::string b = good;
    b[at] = static_cast<char>(b[at] ^ 0x20);
    return b;
  };
  // Each flip lies inside one part and leaves the trailer whole, so inspect must name that part.
  // The cut takes the trailer away, and no part can be located any more.
  const Case cases[] = {
      {"setup program", flip(t.Setup.Offset + 7), "setup program at"},
      {"file data", flip(t.Data.Offset + t.Data.Size / 2), "file data at"},
      {"setup information", flip(t.Info.Offset + 9), "setup information at"},
      {"cut", good.substr(0, good.size() - 1000), "no trailer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(root_ / "BAD.EXE", c.bytes);
    const Result r = Run("inspect single " + (root_ / "BAD.EXE").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(SingleFileCliTest, RefusesWhatCannotMakeASingleFile) {
  // A missing loader is the only refusal here with status 2; the others, including the missing
  // setup program further down, end with 1. A disk size is refused because the trailer describes a
  // single stretch of file data.
  const struct {
    std::string options;
    int status;
    const char* says;
  } cases[] = {
      {Loader() + " --disk-size 100000", 1, "drop --disk-size"},
      {"", 2, "the loader is needed"},
      {" --loader " + (root_ / "MISSING.EXE").string(), 1, "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r = BuildSingle("OUT", c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A refusal must come before the output directory is created. This also means that no case
    // finds leftovers of an earlier one.
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
  }
  // Calls Run directly because BuildSingle fixes the name to NAME.EXE. The name may not contain a
  // directory.
  const Result badName =
      Run("build " + manifest_.string() + " -o " + (root_ / "OUT").string() + " --setup-exe " +
          (root_ / "SETUP.EXE").string() + " --single-file sub/NAME.EXE" + Loader());
  EXPECT_EQ(badName.status, 1);
  EXPECT_NE(badName.err.find("not a plain file name"), std::string::npos) << badName.err;
  // Leaves out --setup-exe and empties QZSETUP_SETUP_EXE as well, so that neither way of naming
  // the setup program is open.
  const Result noSetup = Run("build " + manifest_.string() + " -o " + (root_ / "OUT").string() +
                                 " --single-file NAME.EXE" + Loader(),
                             "QZSETUP_SETUP_EXE=");
  EXPECT_EQ(noSetup.status, 1);
  EXPECT_NE(noSetup.err.find("the setup program is needed"), std::string::npos) << noSetup.err;
}

}  // namespace
}  // namespace qz
