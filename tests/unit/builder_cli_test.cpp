// qzsetup build, run as a program on manifests written by the tests: the
// records it writes (read back with the core's loader), the sample product,
// a golden build, spanning, reproducibility, the output directory and bad
// input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "builder_fixtures.h"
#include "cli_helpers.h"
#include "core/format/file_data.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Half random, half text: compressible, but not to nothing.
    s[i] = (i / 64) % 2 ? static_cast<char>(x >> 24) : static_cast<char>('a' + (x >> 28));
  }
  return s;
}

// FILETIME of a time given as seconds since 1970.
std::uint64_t FileTime(std::int64_t seconds) {
  return static_cast<std::uint64_t>((seconds + 11644473600LL) * 10000000LL);
}

using Result = testing::ToolResult;
using testing::ReadFile;
using testing::WriteFile;

class BuilderCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(::testing::TempDir()) /
            ("qzbuild_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (!std::getenv("QZ_KEEP")) {
      fs::remove_all(root_);
    }
  }

  Result Run(const std::string& args, const std::string& env = std::string()) {
    return testing::RunQzsetup(args, root_ / "stderr.txt", env);
  }

  // Builds root/setup.toml (written from `manifest`) into root/OUT.
  Result Build(const std::string& manifest, const std::string& options = std::string(),
               const std::string& out = "OUT") {
    WriteFile(root_ / "setup.toml", manifest);
    return Run("build " + (root_ / "setup.toml").string() + " -o " + (root_ / out).string() + " " +
               options);
  }

  static TSetupInfo Load(const fs::path& setup0) {
    StdFile file(setup0.string(), StdFile::Mode::kRead);
    return LoadSetupInfo(file);
  }

  // The files of an output directory, by name.
  static std::map<std::string, std::string> Outputs(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  }

  fs::path root_;
};

// The files every build of these tests names.
void WriteSources(const fs::path& root) {
  WriteFile(root / "src" / "APP.EXE", testing::MakePeImage(false, 0x00030001, 0x00020007));
  WriteFile(root / "src" / "readme.txt", "Read me.\r\n");
  WriteFile(root / "src" / "copy.txt", "Read me.\r\n");  // same bytes, another name
  WriteFile(root / "src" / "license.txt", u8"许可协议\n第二行\n");
}

TEST_F(BuilderCliTest, WritesEveryFieldAsTheManifestSays) {
  WriteSources(root_);
  const fs::path readme = root_ / "src" / "readme.txt";
  const utimbuf times{1700000000, 1700000000};
  ASSERT_EQ(::utime(readme.c_str(), &times), 0);
  const Result r = Build(
      u8R"([setup]
product_name = "示例"
product_name_with_version = "示例 2.0"
footer_text = "Footer"
target_folder_name = "Sample"
program_group_name = "示例组"
uninstall_icon_caption = "卸载"
min_windows_version = "4.10"
min_nt_version = "3.51"
background_color = "#102030"
options = ["uninstall_support", "own_app_folder", "no_folder_step", "no_group_step",
           "offer_no_icons", "restart_at_end", "solid_background", "uninstall_icon_always",
           "replace_uninstall_entries"]
license_file = "src/license.txt"
info_after_file = "src/readme.txt"

[build]
time_zone_offset = 480

[[dirs]]
path = "{app}\\BIN"
flags = ["keep", "remove_at_exit"]

[[files]]
source = "src/APP.EXE"
dest_path = "{app}\\APP.EXE"
replace_mode = "ignore_version"
flags = ["ask_replace", "permanent", "defer_if_busy", "remove_at_exit", "self_register",
         "ref_counted", "readme", "uninstall_data"]
version_flags = ["time_on_tie"]
source_time = 2024-01-01T00:00:00+08:00

[[files]]
source = "src/readme.txt"
dest_path = "{app}\\README.TXT"
replace_mode = "if_missing"

[[files]]
source = "src/copy.txt"
dest_path = "{app}\\COPY.TXT"
version = "1.2.3.4"
source_time = 2020-02-29T12:34:56

[[files]]
source = "src/APP.EXE"
dest_path = "{sys}\\APP2.EXE"
version = "none"
source_time = 2020-02-29T12:34:56

[[icons]]
link_name = "{group}\\程序"
target_path = "{app}\\APP.EXE"
arguments = "/x {weird}"
start_dir = "{app}"
icon_path = "{app}\\APP.EXE"
icon_number = -2

[[ini]]
section = "Sect"
key_name = "Key"
key_value = "{app}"
flags = ["remove_key", "remove_section"]

[[registry]]
root_key = "HKEY_CLASSES_ROOT"
sub_key = "CLSID\\{00021401-0000-0000-C000-000000000046}"
flags = ["remove_key_tree"]

[[registry]]
root_key = "HKCU"
sub_key = "Software\\示例"
value_name = "Path"
value_kind = "expand_string"
value_data = "%windir%\\x"
flags = ["keep_existing", "remove_value", "clear_default"]

[[registry]]
root_key = 2147483650
sub_key = "S"
value_kind = "number"
value_data = 4294967295

[[registry]]
root_key = "HKU"
sub_key = "S"
value_kind = "binary"
value_data = [1, 2, 255]

[[registry]]
root_key = "HKCC"
sub_key = "S"
value_kind = "binary"
value_data = "0a 0B0c"

[[uninstall_delete]]
delete_path = "{app}\\LOG.TXT"

[[run]]
exe_path = "{app}\\APP.EXE"
arguments = "/setup"
flags = ["no_wait"]
)",
      "--time-zone-offset 60");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 files (2 pieces)"), std::string::npos) << r.out;
  const TSetupInfo info = Load(root_ / "OUT" / "SETUP.0");
  const TInfoHeader& h = info.Header;

  EXPECT_EQ(h.ProductName.Str(), "示例");
  EXPECT_EQ(h.ProductNameWithVersion.Str(), "示例 2.0");
  EXPECT_EQ(h.FooterText.Str(), "Footer");
  EXPECT_EQ(h.TargetFolderName.Str(), "Sample");
  EXPECT_EQ(h.ProgramGroupName.Str(), "示例组");
  EXPECT_EQ(h.UninstallIconCaption.Str(), "卸载");
  EXPECT_EQ(+h.MinWinMajor, 4);
  EXPECT_EQ(+h.MinWinMinor, 10);
  EXPECT_EQ(+h.MinNTMajor, 3);
  EXPECT_EQ(+h.MinNTMinor, 51);
  EXPECT_EQ(+h.BackgroundColor, 0x302010);  // TColor is BGR
  EXPECT_EQ(+h.Options, 0x06FE);
  // UTF-8 with LF becomes GBK with CR LF; a raw text would stay as it is.
  EXPECT_EQ(info.LicenseText, std::optional<std::string>("许可协议\r\n第二行\r\n"));
  EXPECT_EQ(info.InfoBeforeText, std::nullopt);
  EXPECT_EQ(info.InfoAfterText, std::optional<std::string>("Read me.\r\n"));

  ASSERT_EQ(info.DirItems.size(), 1u);
  EXPECT_EQ(info.DirItems[0].Path.Str(), "{app}\\BIN");
  EXPECT_EQ(+info.DirItems[0].DirFlags, dfKeep | dfRemoveAtExit);

  ASSERT_EQ(info.FileItems.size(), 4u);
  const TFileItem& app = info.FileItems[0];
  EXPECT_EQ(app.DestPath.Str(), "{app}\\APP.EXE");
  EXPECT_EQ(+app.ReplaceMode, rpIgnoreVersion);
  EXPECT_EQ(+app.FileFlags, 0xFF);
  EXPECT_EQ(+app.VersionFlags, vfTimeOnTie | vfHasVersion);
  EXPECT_EQ(+app.VersionMS, 0x00030001u);
  EXPECT_EQ(+app.VersionLS, 0x00020007u);
  // 2024-01-01T00:00+08:00 is 2023-12-31T16:00Z, written for the zone of
  // the command line (+60), which overrides the manifest's.
  EXPECT_EQ(app.SourceTime.Value(), FileTime(1704038400 + 3600));
  EXPECT_EQ(+app.UnpackedSize, testing::PeLayout::kSize);
  EXPECT_EQ(+app.Checksum, adler32(1,
                                   reinterpret_cast<const Bytef*>(
                                       testing::MakePeImage(false, 0x00030001, 0x00020007).data()),
                                   testing::PeLayout::kSize));

  const TFileItem& text = info.FileItems[1];
  EXPECT_EQ(+text.ReplaceMode, rpIfMissing);
  EXPECT_EQ(+text.VersionFlags, 0);                                 // not a PE file
  EXPECT_EQ(text.SourceTime.Value(), FileTime(1700000000 + 3600));  // mtime, zone +60
  EXPECT_EQ(+text.UnpackedSize, 10u);

  const TFileItem& copy = info.FileItems[2];
  EXPECT_EQ(+copy.VersionFlags, vfHasVersion);
  EXPECT_EQ(+copy.VersionMS, 0x00010002u);
  EXPECT_EQ(+copy.VersionLS, 0x00030004u);
  EXPECT_EQ(copy.SourceTime.Value(), FileTime(1582979696));  // a local time, taken as it is
  EXPECT_EQ(+info.FileItems[3].VersionFlags, 0);

  // Identical contents share a piece: by name (APP.EXE twice) and by bytes.
  auto same = [&](std::size_t a, std::size_t b) {
    return std::memcmp(&info.FileDataItems[a], &info.FileDataItems[b], sizeof(TFileDataItem)) == 0;
  };
  EXPECT_TRUE(same(0, 3));
  EXPECT_TRUE(same(1, 2));
  EXPECT_FALSE(same(0, 1));
  EXPECT_EQ(+copy.StoredSize, +text.StoredSize);

  ASSERT_EQ(info.IconItems.size(), 1u);
  const TIconItem& icon = info.IconItems[0];
  EXPECT_EQ(icon.LinkName.Str(), "{group}\\程序");
  EXPECT_EQ(icon.TargetPath.Str(), "{app}\\APP.EXE");
  EXPECT_EQ(icon.Arguments.Str(), "/x {weird}");
  EXPECT_EQ(icon.StartDir.Str(), "{app}");
  EXPECT_EQ(icon.IconPath.Str(), "{app}\\APP.EXE");
  EXPECT_EQ(+icon.IconNumber, -2);

  ASSERT_EQ(info.IniItems.size(), 1u);
  EXPECT_EQ(info.IniItems[0].IniFile.Str(), "");  // WIN.INI
  EXPECT_EQ(info.IniItems[0].Section.Str(), "Sect");
  EXPECT_EQ(info.IniItems[0].KeyName.Str(), "Key");
  EXPECT_EQ(info.IniItems[0].KeyValue.Str(), "{app}");
  EXPECT_EQ(+info.IniItems[0].IniFlags, ifRemoveKey | ifRemoveSection);

  ASSERT_EQ(info.RegItems.size(), 5u);
  EXPECT_EQ(+info.RegItems[0].RootKey, 0x80000000u);
  EXPECT_EQ(info.RegItems[0].SubKey.Str(), "CLSID\\{00021401-0000-0000-C000-000000000046}");
  EXPECT_EQ(+info.RegItems[0].ValueKind, vkNone);
  EXPECT_EQ(+info.RegItems[0].RegFlags, rgRemoveKeyTree);
  EXPECT_EQ(+info.RegItems[1].RootKey, 0x80000001u);
  EXPECT_EQ(info.RegItems[1].SubKey.Str(), "Software\\示例");
  EXPECT_EQ(info.RegItems[1].ValueName.Str(), "Path");
  EXPECT_EQ(+info.RegItems[1].ValueKind, vkExpandString);
  EXPECT_EQ(info.RegItems[1].ValueString(), "%windir%\\x");
  EXPECT_EQ(+info.RegItems[1].RegFlags, rgKeepExisting | rgRemoveValue | rgClearDefault);
  EXPECT_EQ(+info.RegItems[2].RootKey, 0x80000002u);
  EXPECT_EQ(info.RegItems[2].ValueNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(+info.RegItems[3].RootKey, 0x80000003u);
  EXPECT_EQ(info.RegItems[3].ValueBinary(), std::optional<std::string_view>("\x01\x02\xFF"));
  EXPECT_EQ(+info.RegItems[4].RootKey, 0x80000005u);
  EXPECT_EQ(info.RegItems[4].ValueBinary(), std::optional<std::string_view>("\x0A\x0B\x0C"));

  ASSERT_EQ(info.UninstallDeleteItems.size(), 1u);
  EXPECT_EQ(info.UninstallDeleteItems[0].DeletePath.Str(), "{app}\\LOG.TXT");
  ASSERT_EQ(info.RunItems.size(), 1u);
  EXPECT_EQ(info.RunItems[0].ExePath.Str(), "{app}\\APP.EXE");
  EXPECT_EQ(info.RunItems[0].Arguments.Str(), "/setup");
  EXPECT_EQ(+info.RunItems[0].RunFlags, rnNoWait);

  // And the data check out.
  EXPECT_EQ(Run("inspect disks " + (root_ / "OUT").string()).status, 0);
}

TEST_F(BuilderCliTest, TextFilesAreConvertedOrTakenAsTheyAre) {
  WriteFile(root_ / "bom.txt", u8"\xEF\xBB\xBF第一行\n第二行\r\n");
  WriteFile(root_ / "gbk.txt", "第一行\n");  // a GBK literal: code page 936 bytes
  WriteFile(root_ / "empty.txt", "");
  Result r = Build(
      "[setup]\nproduct_name = \"P\"\nlicense_file = \"bom.txt\"\n"
      "info_before_file = \"empty.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  TSetupInfo info = Load(root_ / "OUT" / "SETUP.0");
  EXPECT_EQ(info.LicenseText, std::optional<std::string>("第一行\r\n第二行\r\n"));
  EXPECT_EQ(info.InfoBeforeText, std::nullopt);  // an empty text is no text

  r = Build(
      "[setup]\nproduct_name = \"P\"\ntext_files_raw = true\ninfo_after_file = \"gbk.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  info = Load(root_ / "OUT" / "SETUP.0");
  EXPECT_EQ(info.InfoAfterText, std::optional<std::string>("第一行\n"));

  // The same GBK bytes read as UTF-8 are refused, naming the file.
  r = Build("[setup]\nproduct_name = \"P\"\ninfo_after_file = \"gbk.txt\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("setup.info_after_file:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("invalid UTF-8 at byte 0"), std::string::npos) << r.err;
}

TEST_F(BuilderCliTest, TheSampleProductBuildsAndInspects) {
  const char* source = std::getenv("QZ_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QZ_SOURCE_DIR names the source tree";
  const fs::path manifest = fs::path(source) / "examples" / "sample" / "setup.toml";
  const fs::path out = root_ / "OUT";
  const Result r = Run("build " + manifest.string() + " -o " + out.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SETUP.EXE not copied"), std::string::npos) << r.out;
  EXPECT_EQ(Run("inspect setup " + (out / "SETUP.0").string()).status, 0);
  const Result disks = Run("inspect disks " + out.string());
  EXPECT_EQ(disks.status, 0) << disks.err;
  const TSetupInfo info = Load(out / "SETUP.0");
  EXPECT_EQ(info.Header.ProductName.Str(), "示例软件");
  ASSERT_TRUE(info.LicenseText.has_value());
  EXPECT_EQ(info.LicenseText->rfind("示例软件许可协议\r\n", 0), 0u);
  EXPECT_FALSE(info.DirItems.empty());
  EXPECT_FALSE(info.IconItems.empty());
  EXPECT_FALSE(info.IniItems.empty());
  EXPECT_FALSE(info.RegItems.empty());
  EXPECT_FALSE(info.UninstallDeleteItems.empty());
  EXPECT_FALSE(info.RunItems.empty());
  EXPECT_TRUE(info.FileItems[0].VersionFlags & vfHasVersion);
}

// A fixed build whose bytes are known: name, size and CRC-32 of each output
// file; the data cross from SETUP.1 to SETUP.2.  When the output changes on purpose
// (a format change, another zlib or libdeflate whose output differs), run this
// test, check the new output with `qzsetup inspect`, and put the values
// the failure prints here.
TEST_F(BuilderCliTest, GoldenBuild) {
  WriteFile(root_ / "a.txt", Pattern(5000, 1));
  WriteFile(root_ / "b.exe", testing::MakePeImage(false, 0x00010000, 0));
  const Result r = Build(
      u8R"([setup]
product_name = "金样"
options = ["uninstall_support"]

[[dirs]]
path = "{app}"

[[files]]
source = "a.txt"
dest_path = "{app}\\A.TXT"
source_time = 2001-09-09T01:46:40

[[files]]
source = "b.exe"
dest_path = "{app}\\B.EXE"
source_time = 2001-09-09T01:46:40
)",
      "--disk-size 3000");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string actual;
  for (const auto& [name, bytes] : Outputs(root_ / "OUT")) {
    char line[64];
    std::snprintf(
        line, sizeof line, "%s %zu %08lx\n", name.c_str(), bytes.size(),
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    actual += line;
  }
  // The file data differ with the compressor that made them.
#ifdef QZ_EXPECT_LIBDEFLATE
  EXPECT_EQ(actual,
            "SETUP.0 284 04b412b4\n"
            "SETUP.1 3000 0fe7689a\n"
            "SETUP.2 1599 3dd8c899\n");
#else
  EXPECT_EQ(actual,
            "SETUP.0 283 e86fccc4\n"
            "SETUP.1 3000 ed76f1c6\n"
            "SETUP.2 1589 c611d6a2\n");
#endif
}

TEST_F(BuilderCliTest, SpansTinyDisksAndStaysReproducible) {
  std::string manifest = "[setup]\nproduct_name = \"P\"\n";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    WriteFile(root_ / name, Pattern(3000 + 1700 * i, i + 1));
    manifest += "[[files]]\nsource = \"" + name + "\"\ndest_path = \"{app}\\\\" + name + "\"\n";
  }
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 1", "ONE").status, 0);
  const Result again = Build(manifest, "--disk-size 4096 --threads 1", "AGAIN");
  ASSERT_EQ(again.status, 0);
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 2", "TWO").status, 0);
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 5", "FIVE").status, 0);
  const auto one = Outputs(root_ / "ONE");
  EXPECT_EQ(Outputs(root_ / "AGAIN"), one);
  EXPECT_EQ(Outputs(root_ / "TWO"), one);
  EXPECT_EQ(Outputs(root_ / "FIVE"), one);

  const TSetupInfo info = Load(root_ / "ONE" / "SETUP.0");
  int crossing = 0;
  for (const TFileDataItem& d : info.FileDataItems) {
    crossing += d.LastDisk > d.FirstDisk;
  }
  EXPECT_GT(crossing, 1);
  EXPECT_GT(one.size(), 5u);  // SETUP.0 and several disks
  for (const auto& [name, bytes] : one) {
    EXPECT_LE(bytes.size(), 4096u) << name;
  }
  EXPECT_NE(again.out.find("disks"), std::string::npos) << again.out;
  const Result inspect = Run("inspect disks " + (root_ / "ONE").string());
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  // Level 0 stores, and still reads back.
  ASSERT_EQ(Build(manifest, "--level 0", "STORED").status, 0);
  EXPECT_EQ(Run("inspect disks " + (root_ / "STORED").string()).status, 0);
  EXPECT_GT(Load(root_ / "STORED" / "SETUP.0").FileItems[0].StoredSize,
            info.FileItems[0].StoredSize);
}

TEST_F(BuilderCliTest, ReplacesAnEarlierBuildAndCopiesTheSetupProgram) {
  WriteSources(root_);
  WriteFile(root_ / "SETUP.EXE.in", "MZ setup program");
  const std::string manifest =
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"src/readme.txt\"\n"
      "dest_path = \"{app}\\\\R.TXT\"\n";
  // An earlier build left more disks and a file of the user's.
  WriteFile(root_ / "OUT" / "SETUP.2", "old disk");
  WriteFile(root_ / "OUT" / "SETUP.17", "old disk");
  WriteFile(root_ / "OUT" / "notes.txt", "mine");
  Result r = Build(manifest, "--setup-exe " + (root_ / "SETUP.EXE.in").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SETUP.EXE copied from"), std::string::npos) << r.out;
  auto files = Outputs(root_ / "OUT");
  EXPECT_EQ(files.count("SETUP.2"), 0u);
  EXPECT_EQ(files.count("SETUP.17"), 0u);
  EXPECT_EQ(files["notes.txt"], "mine");
  EXPECT_EQ(files["SETUP.EXE"], "MZ setup program");
  EXPECT_EQ(files.count("SETUP.1"), 1u);

  // The environment names the setup program as well.
  fs::remove(root_ / "OUT" / "SETUP.EXE");
  WriteFile(root_ / "setup.toml", manifest);
  r = Run("build " + (root_ / "setup.toml").string() + " -o " + (root_ / "OUT").string(),
          "QZSETUP_SETUP_EXE=" + (root_ / "SETUP.EXE.in").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(root_ / "OUT" / "SETUP.EXE"), "MZ setup program");

  // A failing build leaves the earlier one as it was.
  const auto before = Outputs(root_ / "OUT");
  r = Build(manifest + "colour = 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Outputs(root_ / "OUT"), before);
  r = Build(manifest, "--setup-exe " + (root_ / "missing.exe").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.exe"), std::string::npos) << r.err;
  EXPECT_EQ(Outputs(root_ / "OUT"), before);
}

// A setup with uninstall support installs the uninstaller into {win}:
// permanent, replacing an installed one only when newer, its version read
// from the program; without uninstall support, or when the manifest names
// it itself, nothing is added.
TEST_F(BuilderCliTest, ShipsTheUninstallerWithUninstallSupport) {
  WriteSources(root_);
  WriteFile(root_ / "DEDARU32.EXE", testing::MakePeImage(false, 0x00000001, 0x00020003));
  const std::string uninstaller = (root_ / "DEDARU32.EXE").string();
  const std::string files =
      "[[files]]\nsource = \"src/readme.txt\"\ndest_path = \"{app}\\\\R.TXT\"\n";
  const std::string withSupport =
      "[setup]\nproduct_name = \"P\"\noptions = [\"uninstall_support\"]\n" + files;
  struct Case {
    const char* name;
    std::string manifest;
    std::string options, env;
    bool added;
    const char* says;
  };
  const Case cases[] = {
      {"option", withSupport, "--uninstaller " + uninstaller, "", true, "DEDARU32.EXE included"},
      {"environment", withSupport, "", "QZSETUP_UNINSTALLER=" + uninstaller, true,
       "DEDARU32.EXE included"},
      {"not named", withSupport, "", "", false, "DEDARU32.EXE not included"},
      {"no uninstall support", "[setup]\nproduct_name = \"P\"\n" + files,
       "--uninstaller " + uninstaller, "", false, nullptr},
      {"named by the manifest",
       withSupport + "[[files]]\nsource = \"src/APP.EXE\"\ndest_path = \"{win}\\\\dedaru32.exe\"\n",
       "--uninstaller " + uninstaller, "", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(root_ / "setup.toml", c.manifest);
    const Result r = Run("build " + (root_ / "setup.toml").string() + " -o " +
                             (root_ / "OUT").string() + " " + c.options,
                         c.env);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.says != nullptr) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("DEDARU32"), std::string::npos) << r.out;
    }
    const TSetupInfo info = Load(root_ / "OUT" / "SETUP.0");
    const TFileItem& last = info.FileItems.back();
    if (!c.added) {
      EXPECT_NE(last.DestPath.Str(), "{win}\\DEDARU32.EXE");
      continue;
    }
    ASSERT_EQ(info.FileItems.size(), 2u);
    EXPECT_EQ(last.DestPath.Str(), "{win}\\DEDARU32.EXE");
    EXPECT_EQ(last.FileFlags, ffPermanent);
    EXPECT_EQ(last.ReplaceMode, rpKeepNewerQuietly);
    EXPECT_EQ(last.VersionFlags, vfHasVersion);      // no time comparison on a tie
    const std::uint32_t versionMS = last.VersionMS;  // packed fields: copies
    const std::uint32_t versionLS = last.VersionLS;
    const std::uint32_t size = last.UnpackedSize;
    EXPECT_EQ(versionMS, 0x00000001u);
    EXPECT_EQ(versionLS, 0x00020003u);
    EXPECT_EQ(size, testing::MakePeImage(false, 1, 0x00020003).size());
  }
  const Result missing = Build(withSupport, "--uninstaller " + (root_ / "none.exe").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.exe: the uninstaller does not exist"), std::string::npos)
      << missing.err;
}

struct BadInput {
  const char* name;
  const char* manifest;  // behind "[setup]\nproduct_name = \"P\"\n" (lines 1-2)
  const char* options;
  const char* error;  // expected in the message
};

TEST_F(BuilderCliTest, BadInputIsReportedAndNothingIsWritten) {
  WriteSources(root_);
  const std::string file = "[[files]]\nsource = \"src/readme.txt\"\ndest_path = \"{app}\\\\R\"\n";
  const std::string s64(64, 'x');
  const std::string s48(48, 'x');
  const std::string s128(128, 'x');
  const std::string zh32 = u8"汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字";
  const std::string bytes253 = [] {
    std::string s = "[";
    for (int i = 0; i < 253; ++i) {
      s += i ? ", 1" : "1";
    }
    return s + "]";
  }();
  const std::vector<std::pair<BadInput, std::string>> cases = {
      {{"unknown header key", "produkt = 1\n", "", "setup.toml:3:1: setup.produkt: unknown key"},
       ""},
      {{"unknown top-level table", "[extra]\n", "", "manifest.extra: unknown key"}, ""},
      {{"unknown file key", "", "", "setup.toml:6:1: files[0].colour: unknown key"},
       file + "colour = 1\n"},
      {{"unknown file flag", "", "", "setup.toml:6:20: files[0].flags: unknown flag \"shiny\""},
       file + "flags = [\"readme\", \"shiny\"]\n"},
      {{"unknown option", "options = [\"fast\"]\n", "", "setup.options: unknown flag \"fast\""},
       ""},
      {{"unknown replace mode", "", "", "files[0].replace_mode: unknown value \"always\""},
       file + "replace_mode = \"always\"\n"},
      {{"unknown registry root", "", "", "registry[0].root_key: unknown root key \"HKXX\""},
       "[[registry]]\nroot_key = \"HKXX\"\nsub_key = \"S\"\n"},
      {{"header text of 64 bytes", "", "", "setup.footer_text: the text is 64 bytes"},
       "footer_text = \"" + s64 + "\"\n"},
      {{"header text of 64 GBK bytes", "", "",
        "setup.program_group_name: the text is 64 bytes in code page 936, the field holds 63"},
       "program_group_name = \"" + zh32 + "\"\n"},
      {{"directory of 48 bytes", "", "", "dirs[0].path: the text is 48 bytes"},
       "[[dirs]]\npath = \"" + s48 + "\"\n"},
      {{"icon arguments of 128 bytes", "", "", "icons[0].arguments: the text is 128 bytes"},
       "[[icons]]\nlink_name = \"{group}\\\\I\"\ntarget_path = \"{app}\\\\A\"\narguments = \"" +
           s128 + "\"\n"},
      {{"registry key of 129 bytes", "", "", "registry[0].sub_key: the text is 129 bytes"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"" + s128 + "x\"\n"},
      {{"binary value of 253 bytes", "", "", "registry[0].value_data: the data are 253 bytes"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"S\"\nvalue_kind = \"binary\"\n"
       "value_data = " +
           bytes253 + "\n"},
      {{"number above 32 bits", "", "", "registry[0].value_data: 4294967296 is out of range"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"S\"\nvalue_kind = \"number\"\n"
       "value_data = 4294967296\n"},
      {{"icon number above 32 bits", "", "", "icons[0].icon_number: 2147483648 is out of range"},
       "[[icons]]\nlink_name = \"I\"\ntarget_path = \"A\"\nicon_number = 2147483648\n"},
      {{"character without a GBK form", "", "",
        "setup.footer_text: the character \xF0\x9F\x98\x80 (U+1F600) has no form in code page 936"},
       "footer_text = \"smile \xF0\x9F\x98\x80\"\n"},
      {{"missing source file", "", "", "setup.toml:3:1: files[0].source: missing source file"},
       "[[files]]\nsource = \"nowhere.txt\"\ndest_path = \"{app}\\\\N\"\n"},
      {{"missing licence file", "license_file = \"nowhere.txt\"\n", "",
        "setup.license_file: cannot open"},
       ""},
      {{"unknown directory constant", "", "",
        "files[0].dest_path: unknown directory constant {ap}"},
       "[[files]]\nsource = \"src/readme.txt\"\ndest_path = \"{ap}\\\\R\"\n"},
      {{"constant in a header field", "target_folder_name = \"{pf}\\\\P\"\n", "",
        "setup.target_folder_name: directory constants are not expanded"},
       ""},
      {{"Windows version out of range", "min_nt_version = \"3.300\"\n", "",
        "setup.min_nt_version: \"3.300\" is not a version"},
       ""},
      {{"TOML syntax", "product_name = \"twice\"\n", "", "setup.toml:3:"}, ""},
      {{"dest_path missing", "", "", "files[0].dest_path: missing"},
       "[[files]]\nsource = \"src/readme.txt\"\n"},
      {{"no value for a key without value", "", "", "registry[0].value_data: a key without"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"S\"\nvalue_data = \"x\"\n"},
      {{"disk too small for a piece", "", "--disk-size 16", "Disk size out of range: 16"}, file},
      {{"disk beyond 2 GB offsets", "", "--disk-size 2147483648",
        "Disk size out of range: 2147483648"},
       file},
  };
  for (const auto& [c, more] : cases) {
    SCOPED_TRACE(c.name);
    const Result r =
        Build(std::string("[setup]\nproduct_name = \"P\"\n") + c.manifest + more, c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
  }
  // Nothing is left of the build directories either.
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find(".OUT.qzbuild"), std::string::npos);
  }
}

TEST_F(BuilderCliTest, RefusesAFileBeyondTheFourGigabytesOfItsSizeField) {
  // A sparse file: its size is checked before a byte of it is read.
  { std::ofstream big(root_ / "big.bin", std::ios::binary); }
  fs::resize_file(root_ / "big.bin", 0x100000000ull);
  const Result r = Build(
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"big.bin\"\ndest_path = "
      "\"{app}\\\\B\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("files[0].source:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at most 4294967295"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(root_ / "OUT"));
}

TEST_F(BuilderCliTest, UsageErrors) {
  for (const char* args : {"build", "build m.toml", "build -o OUT",
                           "build m.toml -o OUT --level 13", "build m.toml -o OUT --threads 0",
                           "build m.toml -o OUT --memory 7", "build m.toml -o OUT --memory x",
                           "build m.toml -o OUT --disk-size x", "build m.toml -o OUT --bogus"}) {
    EXPECT_EQ(Run(args).status, 2) << args;
  }
}

}  // namespace
}  // namespace qz
