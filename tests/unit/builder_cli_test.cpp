// qzsetup build, run as a program on manifests written by the tests: the
// records it writes (read back with the core's loader), the sample product,
// a golden build, spanning, reproducibility, the output directory and bad
// input.
#include <gtest/gtest.h>
#include <signal.h>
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

// The same size and seed give the same bytes on every run, which the checksums of GoldenBuild rest
// on. Runs of 64 bytes take turns: letters from a to p, then raw bytes. With seed 1 the first x is
// 0x41C67EA6, whose top four bits are 4, so the first byte is 'e'.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps at 32 bits, as the generator needs. Its low bits repeat after
    // short periods, so the bytes are taken from the top ones.
    x = x * 1103515245u + 12345u;
    // Half random, half text: compressible, but not to nothing.
    s[i] = (i / 64) % 2 ? static_cast<char>(x >> 24) : static_cast<char>('a' + (x >> 28));
  }
  return s;
}

// FILETIME of a time given as seconds since 1970.
std::uint64_t FileTime(std::int64_t seconds) {
  // FILETIME counts steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between that
  // and 1970: second 0 gives 116444736000000000. The sum is signed, so a time before 1970 works
  // too, down to 1601.
  return static_cast<std::uint64_t>((seconds + 11644473600LL) * 10000000LL);
}

using Result = testing::ToolResult;
using testing::ReadFile;
using testing::WriteFile;

// Runs the builder as a separate process and looks at what it leaves: exit status, both output
// streams and the files. Build overwrites root_/setup.toml but does not clear the output
// directory, so tests that build more than once into OUT also exercise the replacement of an
// earlier build.
class BuilderCliTest : public testing::ToolTest {
 protected:
  BuilderCliTest() : ToolTest("qzbuild_") {}

  // Builds root/setup.toml (written from `manifest`) into root/OUT.
  Result Build(const std::string& manifest, const std::string& options = std::string(),
               const std::string& out = "OUT") {
    WriteFile(root_ / "setup.toml", manifest);
    // Everything is joined into one command line without quotes, so several options can come in
    // one string, separated by blanks, and a path must not hold a blank.
    return Run("build " + (root_ / "setup.toml").string() + " -o " + (root_ / out).string() + " " +
               options);
  }

  // Reads SETUP.0 with the loader of the core, so the tests compare what a reader of the format
  // gets. Check the status of the build first: after a failed one there may be no SETUP.0, or that
  // of an earlier build.
  static TSetupInfo Load(const fs::path& setup0) {
    StdFile file(setup0.string(), StdFile::Mode::kRead);
    return LoadSetupInfo(file);
  }

  // The files of an output directory, by name.
  static std::map<std::string, std::string> Outputs(const fs::path& dir) {
    // The map sorts by name, while a directory iterator promises no order. Two directories can
    // thus be compared with one ==, which covers names and contents, and GoldenBuild gets its
    // lines in a fixed order. The directory must hold plain files, as each entry is read whole.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  }
};

// The files every build of these tests names.
void WriteSources(const fs::path& root) {
  WriteFile(root / "src" / "APP.EXE", testing::MakePeImage(false, 0x00030001, 0x00020007));
  WriteFile(root / "src" / "readme.txt", "Read me.\r\n");
  WriteFile(root / "src" / "copy.txt", "Read me.\r\n");  // same bytes, another name
  WriteFile(root / "src" / "license.txt", u8"许可协议\n第二行\n");
}

// One manifest goes through the builder and comes back through the loader. Beside the values it
// sets, the checks cover what it leaves out, such as info_before_file, the value kind of the first
// registry item and the INI file name, which must come back as absent, vkNone and empty.
TEST_F(BuilderCliTest, WritesEveryFieldAsTheManifestSays) {
  WriteSources(root_);
  const fs::path readme = root_ / "src" / "readme.txt";
  // readme.txt gets no source_time, so its record takes the modification time of the file. That is
  // set to a known second here; otherwise the expected value would be the moment the test ran.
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
  // An ASSERT, since without a finished build Load has nothing to read.
  ASSERT_EQ(r.status, 0) << r.err;
  // Four [[files]] entries, but APP.EXE is named twice and copy.txt repeats readme.txt byte for
  // byte, which leaves two pieces.
  EXPECT_NE(r.out.find("4 files (2 pieces)"), std::string::npos) << r.out;
  const TSetupInfo info = Load(root_ / "OUT" / "SETUP.0");
  const TInfoHeader& h = info.Header;

  // The manifest is UTF-8, the records are in code page 936. Plain literals in this source have
  // the bytes of that code page, so these comparisons prove the conversion; a u8 literal here
  // would not match for Chinese text.
  EXPECT_EQ(h.ProductName.Str(), "示例");
  EXPECT_EQ(h.ProductNameWithVersion.Str(), "示例 2.0");
  EXPECT_EQ(h.FooterText.Str(), "Footer");
  EXPECT_EQ(h.TargetFolderName.Str(), "Sample");
  EXPECT_EQ(h.ProgramGroupName.Str(), "示例组");
  EXPECT_EQ(h.UninstallIconCaption.Str(), "卸载");
  // EXPECT_EQ takes its arguments by reference, which does not work for the fields of a packed
  // record. The unary plus makes a copy, and it also turns byte fields into int, so that a failure
  // prints a number and not a character.
  EXPECT_EQ(+h.MinWinMajor, 4);
  EXPECT_EQ(+h.MinWinMinor, 10);
  EXPECT_EQ(+h.MinNTMajor, 3);
  EXPECT_EQ(+h.MinNTMinor, 51);
  EXPECT_EQ(+h.BackgroundColor, 0x302010);  // TColor is BGR
  // Nine options are named and nine bits are set: 1 to 7 (0xFE), 9 and 10 (0x600). Bits 0 and 8
  // stay clear, so an option that lands on one of them shows.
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
  // The eight flags of the manifest fill the eight bits of the byte.
  EXPECT_EQ(+app.FileFlags, 0xFF);
  // The manifest asks for time_on_tie alone; vfHasVersion comes from the builder, which found a
  // version in the image.
  EXPECT_EQ(+app.VersionFlags, vfTimeOnTie | vfHasVersion);
  EXPECT_EQ(+app.VersionMS, 0x00030001u);
  EXPECT_EQ(+app.VersionLS, 0x00020007u);
  // 2024-01-01T00:00+08:00 is 2023-12-31T16:00Z, written for the zone of
  // the command line (+60), which overrides the manifest's.
  EXPECT_EQ(app.SourceTime.Value(), FileTime(1704038400 + 3600));
  EXPECT_EQ(+app.UnpackedSize, testing::PeLayout::kSize);
  // Adler-32 starts from 1, and it covers the unpacked bytes, not the stored ones. The image is
  // made again with the arguments WriteSources uses; when one changes, the other must follow.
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
  // A version given in the manifest needs no program behind it: for this text file 1.2 becomes
  // 0x00010002 and 3.4 becomes 0x00030004.
  EXPECT_EQ(+copy.VersionMS, 0x00010002u);
  EXPECT_EQ(+copy.VersionLS, 0x00030004u);
  EXPECT_EQ(copy.SourceTime.Value(), FileTime(1582979696));  // a local time, taken as it is
  // APP2.EXE has the same versioned image as APP.EXE, but version = "none" keeps the builder from
  // recording it.
  EXPECT_EQ(+info.FileItems[3].VersionFlags, 0);

  // Identical contents share a piece: by name (APP.EXE twice) and by bytes.
  auto same = [&](std::size_t a, std::size_t b) {
    // Data records stand at the index of their file record. They are compared whole, with the
    // disks they name, so two files match when they point at the same piece.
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
  // A negative number must come back signed; read as unsigned it would be 4294967294.
  EXPECT_EQ(+icon.IconNumber, -2);

  ASSERT_EQ(info.IniItems.size(), 1u);
  EXPECT_EQ(info.IniItems[0].IniFile.Str(), "");  // WIN.INI
  EXPECT_EQ(info.IniItems[0].Section.Str(), "Sect");
  EXPECT_EQ(info.IniItems[0].KeyName.Str(), "Key");
  EXPECT_EQ(info.IniItems[0].KeyValue.Str(), "{app}");
  EXPECT_EQ(+info.IniItems[0].IniFlags, ifRemoveKey | ifRemoveSection);

  ASSERT_EQ(info.RegItems.size(), 5u);
  // The five items name their roots in three ways: the full name, the short one and the plain
  // number. 2147483650 is 0x80000002, the local machine.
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
  // The expected view is made from a literal and would end at its first zero byte, which is why
  // the sample bytes hold none. The array here and the hex text of the last item both give raw
  // bytes; the hex digits may be of either case, with or without a blank between the pairs.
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
  // The mark at the start must vanish, the bare line feed must gain a carriage return, and the
  // line that already ends in both must not get a second one.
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

  // Taken raw, the GBK bytes and the bare line feed pass through unchanged; no conversion is
  // tried, so the build has nothing to object to.
  r = Build(
      "[setup]\nproduct_name = \"P\"\ntext_files_raw = true\ninfo_after_file = \"gbk.txt\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  info = Load(root_ / "OUT" / "SETUP.0");
  EXPECT_EQ(info.InfoAfterText, std::optional<std::string>("第一行\n"));

  // The same GBK bytes read as UTF-8 are refused, naming the file.
  r = Build("[setup]\nproduct_name = \"P\"\ninfo_after_file = \"gbk.txt\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("setup.info_after_file:"), std::string::npos) << r.err;
  // Byte 0 is already wrong: the first character is B5 DA in GBK, and B5 is a continuation byte in
  // UTF-8, which cannot start a character.
  EXPECT_NE(r.err.find("invalid UTF-8 at byte 0"), std::string::npos) << r.err;
}

TEST_F(BuilderCliTest, TheSampleProductBuildsAndInspects) {
  const char* source = std::getenv("QZ_SOURCE_DIR");
  // A missing variable must stop the test here, as making a path from a null pointer is undefined
  // behaviour.
  ASSERT_NE(source, nullptr) << "QZ_SOURCE_DIR names the source tree";
  const fs::path manifest = fs::path(source) / "examples" / "sample" / "setup.toml";
  const fs::path out = root_ / "OUT";
  const Result r = Run("build " + manifest.string() + " -o " + out.string());
  ASSERT_EQ(r.status, 0) << r.err;
  // No setup program is given, and the summary says so. This holds as long as QZSETUP_SETUP_EXE is
  // not set where the tests run, since the builder would take the program from there.
  EXPECT_NE(r.out.find("SETUP.EXE not copied"), std::string::npos) << r.out;
  EXPECT_EQ(Run("inspect setup " + (out / "SETUP.0").string()).status, 0);
  const Result disks = Run("inspect disks " + out.string());
  EXPECT_EQ(disks.status, 0) << disks.err;
  const TSetupInfo info = Load(out / "SETUP.0");
  EXPECT_EQ(info.Header.ProductName.Str(), "示例软件");
  ASSERT_TRUE(info.LicenseText.has_value());
  // rfind from position 0 can match at the start alone, so this is a prefix test that does not
  // search the rest of the licence.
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
  // The contents come from a seed and from fixed arguments, and both files have a source_time, so
  // neither the clock nor the file system's times reach the output.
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
  // One line per file, in the order of the map. The limit of 3000 bytes shows in the middle line:
  // SETUP.1 is filled to the last byte and the rest goes on to SETUP.2.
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
            "SETUP.0 284 e8c64141\n"
            "SETUP.1 3000 2e0d7a9f\n"
            "SETUP.2 1556 f807c09a\n");
#else
  EXPECT_EQ(actual,
            "SETUP.0 283 e86fccc4\n"
            "SETUP.1 3000 ed76f1c6\n"
            "SETUP.2 1589 c611d6a2\n");
#endif
}

TEST_F(BuilderCliTest, SpansTinyDisksAndStaysReproducible) {
  std::string manifest = "[setup]\nproduct_name = \"P\"\n";
  // Twelve files from 3000 to 21700 bytes, each with its own seed so that no two share a piece.
  // About half of their 148200 bytes do not compress, which fills many disks of 4096 bytes and
  // makes pieces cross from one to the next.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    WriteFile(root_ / name, Pattern(3000 + 1700 * i, i + 1));
    // Four backslashes here are two in the manifest and one in the path: C++ halves them, then the
    // TOML basic string does.
    manifest += "[[files]]\nsource = \"" + name + "\"\ndest_path = \"{app}\\\\" + name + "\"\n";
  }
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 1", "ONE").status, 0);
  const Result again = Build(manifest, "--disk-size 4096 --threads 1", "AGAIN");
  ASSERT_EQ(again.status, 0);
  // The output must not depend on which thread finishes first, so two and five threads have to
  // give the same bytes as one.
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 2", "TWO").status, 0);
  ASSERT_EQ(Build(manifest, "--disk-size 4096 --threads 5", "FIVE").status, 0);
  const auto one = Outputs(root_ / "ONE");
  EXPECT_EQ(Outputs(root_ / "AGAIN"), one);
  EXPECT_EQ(Outputs(root_ / "TWO"), one);
  EXPECT_EQ(Outputs(root_ / "FIVE"), one);

  const TSetupInfo info = Load(root_ / "ONE" / "SETUP.0");
  int crossing = 0;
  for (const TFileDataItem& d : info.FileDataItems) {
    // The comparison adds 1 for a piece that ends on a later disk than it starts on.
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
  // Shows that --level reaches the compressor: f0.bin takes more room stored than compressed.
  EXPECT_GT(Load(root_ / "STORED" / "SETUP.0").FileItems[0].StoredSize,
            info.FileItems[0].StoredSize);
}

TEST_F(BuilderCliTest, ReplacesAnEarlierBuildAndCopiesTheSetupProgram) {
  WriteSources(root_);
  const std::string program = testing::MakePeImage(false, 0x00010000, 0);
  WriteFile(root_ / "SETUP.EXE.in", program);
  const std::string manifest =
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"src/readme.txt\"\n"
      "dest_path = \"{app}\\\\R.TXT\"\n";
  // An earlier build left more disks and a file of the user's.
  WriteFile(root_ / "OUT" / "SETUP.2", "old disk");
  // Disks 3 to 16 are not there, so the removal of old disks cannot stop at the first number
  // missing; SETUP.17 has to go as well.
  WriteFile(root_ / "OUT" / "SETUP.17", "old disk");
  WriteFile(root_ / "OUT" / "notes.txt", "mine");
  Result r = Build(manifest, "--setup-exe " + (root_ / "SETUP.EXE.in").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SETUP.EXE copied from"), std::string::npos) << r.out;
  // Not const: operator[] below adds an empty entry for a missing name, so an absent file fails as
  // a difference and does not throw.
  auto files = Outputs(root_ / "OUT");
  EXPECT_EQ(files.count("SETUP.2"), 0u);
  EXPECT_EQ(files.count("SETUP.17"), 0u);
  EXPECT_EQ(files["notes.txt"], "mine");
  EXPECT_EQ(files["SETUP.EXE"], program);
  EXPECT_EQ(files.count("SETUP.1"), 1u);

  // The environment names the setup program as well.
  fs::remove(root_ / "OUT" / "SETUP.EXE");
  // SETUP.EXE was removed above, so the one checked below can come from the variable alone. Build
  // has no parameter for the environment, hence the manifest is written here and Run called
  // directly.
  WriteFile(root_ / "setup.toml", manifest);
  r = Run("build " + (root_ / "setup.toml").string() + " -o " + (root_ / "OUT").string(),
          "QZSETUP_SETUP_EXE=" + (root_ / "SETUP.EXE.in").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(root_ / "OUT" / "SETUP.EXE"), program);

  // A failing build leaves the earlier one as it was; what is given as the
  // setup program must be a Windows program.
  const auto before = Outputs(root_ / "OUT");
  r = Build(manifest + "colour = 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Outputs(root_ / "OUT"), before);
  std::string dll = program;
  // The image has its PE header at 0x40. Behind the four bytes of the signature, the
  // characteristics are at offset 18 of the file header, hence 22; the flag 0x2000 sits in their
  // high byte, hence one more and 0x20.
  dll[0x40 + 22 + 1] |= 0x20;  // IMAGE_FILE_DLL
  WriteFile(root_ / "LIB.DLL", dll);
  // Starts with MZ like a program, but the field at 0x3C that should lead to a PE header is zero.
  WriteFile(root_ / "DOS.EXE", "MZ" + std::string(0x60, '\0'));
  const struct {
    std::string path;
    const char* error;
  } programs[] = {
      {(root_ / "missing.exe").string(), "missing.exe: the setup program does not exist"},
      {(root_ / "src" / "license.txt").string(),
       "license.txt: the setup program is not a "
       "Windows program (it does not start with \"MZ\")"},
      {(root_ / "src").string(), "src: the setup program is a directory, not a program"},
      {(root_ / "LIB.DLL").string(), "LIB.DLL: the setup program is not a Windows program (a DLL"},
      {(root_ / "DOS.EXE").string(),
       "DOS.EXE: the setup program is not a Windows program (an "
       "MS-DOS program or damaged"},
  };
  for (const auto& c : programs) {
    r = Build(manifest, "--setup-exe " + c.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("--setup-exe: ") + root_.string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(Outputs(root_ / "OUT"), before);
  }

  // Without a setup program, the one of the earlier build does not stay
  // beside setup files it was not built with.
  r = Build(manifest);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(root_ / "OUT" / "SETUP.EXE"));
  EXPECT_NE(r.out.find("SETUP.EXE not copied; the one of an earlier build was removed"),
            std::string::npos)
      << r.out;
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
  // `added` tells whether the uninstaller must be the last file; `says` is what the summary must
  // hold, or null when it must not mention DEDARU32 at all.
  struct Case {
    const char* name;
    std::string manifest;
    std::string options, env;
    bool added;
    const char* says;
  };
  // The last row names the file in small letters: the builder must still see that it is the same
  // destination and add nothing.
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
    // An added uninstaller goes behind the manifest's own files, so looking at the last record is
    // enough.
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
  // An uninstaller that is named but absent is an error, while one not named at all gives a note
  // in the summary and a finished build.
  const Result missing = Build(withSupport, "--uninstaller " + (root_ / "none.exe").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.exe: the uninstaller does not exist"), std::string::npos)
      << missing.err;
}

// One faulty manifest. The members point to literals, so text put together at run time is kept
// beside the struct, as the second half of the pair in the table.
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
  // 32 characters are 64 bytes in code page 936 and 96 in UTF-8. The message must speak of 64: the
  // limit counts the bytes of the record, not characters and not the bytes of the manifest.
  const std::string zh32 = u8"汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字汉字";
  const std::string bytes253 = [] {
    std::string s = "[";
    for (int i = 0; i < 253; ++i) {
      s += i ? ", 1" : "1";
    }
    return s + "]";
  }();
  // The rows on escapes hinge on two levels: a doubled backslash in a C++ literal is a single one
  // in the manifest, so the basic string holds {app}\new.txt and TOML reads its \n as a newline.
  // Literal strings in single quotes take the backslash as it is.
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
      // Characters the TOML parser cannot be given where it asks whether
      // they are blanks.
      {{"U+02AF outside a string",
        "\xCA\xAF"
        "e472 = 1\n",
        "", "setup.toml:3:1: the character U+02AF cannot stand outside a string"},
       ""},
      {{"U+3002 behind a line-ending backslash", "footer_text = \"\"\"\\\n  \xE3\x80\x82\"\"\"\n",
        "", "setup.toml:4:3: the character U+3002"},
       ""},
      {{"dest_path missing", "", "", "files[0].dest_path: missing"},
       "[[files]]\nsource = \"src/readme.txt\"\n"},
      {{"no value for a key without value", "", "", "registry[0].value_data: a key without"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"S\"\nvalue_data = \"x\"\n"},
      // Paths that no Windows system takes, or that leave their directory.
      {{"escape made a newline", "", "",
        "setup.toml:5:13: files[0].dest_path: holds the control character U+000A, made by the "
        "escape \\n of a TOML basic string; write it as a literal string ('{app}\\new.txt')"},
       "[[files]]\nsource = \"src/readme.txt\"\ndest_path = \"{app}\\new.txt\"\n"},
      {{"escape made a tab", "", "",
        "dirs[0].path: holds the control character U+0009, made by "
        "the escape \\t"},
       "[[dirs]]\npath = \"{app}\\tools\"\n"},
      {{"forward slash", "", "", "files[0].dest_path: \"{app}/R\" holds a forward slash"},
       "[[files]]\nsource = \"src/readme.txt\"\ndest_path = '{app}/R'\n"},
      {{"parent component", "", "", "icons[0].target_path: \"{app}\\..\\X.EXE\" holds a \"..\""},
       "[[icons]]\nlink_name = '{group}\\I'\ntarget_path = '{app}\\..\\X.EXE'\n"},
      {{"absolute without a constant", "", "",
        "uninstall_delete[0].delete_path: \"\\WINDOWS\\X\" is an absolute path without a "
        "directory constant"},
       "[[uninstall_delete]]\ndelete_path = '\\WINDOWS\\X'\n"},
      {{"drive", "", "", "run[0].exe_path: \"C:\\\" names a drive"},
       "[[run]]\nexe_path = 'C:\\'\n"},
      {{"reserved character", "", "", "ini[0].ini_file: \"{app}\\A?.INI\" holds the character ?"},
       "[[ini]]\nini_file = '{app}\\A?.INI'\nsection = \"S\"\nkey_name = \"K\"\n"},
      {{"two backslashes", "", "", "files[0].dest_path: \"{app}\\\\R\" holds two backslashes"},
       "[[files]]\nsource = \"src/readme.txt\"\ndest_path = '{app}\\\\R'\n"},
      {{"registry key made by an escape", "", "",
        "registry[0].sub_key: holds the control character U+000A, made by the escape \\n"},
       "[[registry]]\nroot_key = \"HKLM\"\nsub_key = \"Software\\new\"\n"},
      {{"same destination in another letter case", "", "",
        "setup.toml:8:13: files[1].dest_path: the destination {app}\\r is also that of files[0] "
        "(letter case does not count)"},
       file + "[[files]]\nsource = \"src/copy.txt\"\ndest_path = '{app}\\r'\n"},
      // Unreadable paths say what is wrong with them.
      {{"licence file is a directory", "license_file = \"src\"\n", "",
        "src: it is a directory, not a file"},
       ""},
      {{"patterns on a single file", "", "",
        "files[0].include: only a directory source takes patterns"},
       file + "include = [\"*.txt\"]\n"},
  };
  for (const auto& [c, more] : cases) {
    SCOPED_TRACE(c.name);
    const Result r =
        Build(std::string("[setup]\nproduct_name = \"P\"\n") + c.manifest + more, c.options);
    // Status 1 is for a fault in the input; a fault in the command line gives 2 (UsageErrors).
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    // The rows share one root and OUT is missing from the start, so a directory made by one faulty
    // build would be noticed here.
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
  }
  // Nothing is left of the build directories either.
  for (const auto& entry : fs::directory_iterator(root_)) {
    // A build works in a directory beside OUT, named .OUT.qzbuild- with its process number. One
    // that is still there after the rows was not cleaned up.
    EXPECT_EQ(entry.path().filename().string().find(".OUT.qzbuild"), std::string::npos);
  }
}

// A registry item that removes a key tree high up in the registry, or an
// INI item that removes a section Windows reads, fails the build naming the
// item and the key, unless the item allows it; what the flags do not ask
// for (only the first removal flag counts) is not refused.
TEST_F(BuilderCliTest, BroadRemovalsAreRefusedUnlessTheItemAllowsThem) {
  const std::string reg = "[[registry]]\nroot_key = \"HKLM\"\n";
  const std::string ini = "[[ini]]\nkey_name = \"K\"\n";
  const struct {
    const char* name;
    std::string item;
    const char* error;  // empty: the build succeeds
  } cases[] = {
      {"key tree of a root's child", reg + "sub_key = 'Software'\nflags = [\"remove_key_tree\"]\n",
       "setup.toml:6:9: registry[0].flags: remove_key_tree would remove HKLM\\Software with all "
       "its subkeys at uninstall and rollback: a key fewer than two levels below its root"},
      {"key tree of a system key",
       "[[registry]]\nroot_key = \"HKCU\"\nsub_key = 'Software\\Microsoft\\Windows'\n"
       "flags = [\"remove_key_tree\"]\n",
       "registry[0].flags: remove_key_tree would remove HKCU\\Software\\Microsoft\\Windows with "
       "all its subkeys at uninstall and rollback: Windows and other programs keep their settings "
       "there; name a key of the product's own"},
      {"allowed by the item",
       reg + "sub_key = 'Software'\nflags = [\"remove_key_tree\"]\nallow_broad_removal = true\n",
       ""},
      {"the product's own key",
       reg + "sub_key = 'Software\\Company'\nflags = [\"remove_key_tree\"]\n", ""},
      {"remove_value counts first",
       reg + "sub_key = 'Software'\nflags = [\"remove_key_tree\", \"remove_value\"]\n", ""},
      {"allow_broad_removal is a boolean",
       reg + "sub_key = 'Software\\Company'\nallow_broad_removal = 1\n",
       "registry[0].allow_broad_removal: must be true or false"},
      {"section of WIN.INI", ini + "section = \"windows\"\nflags = [\"remove_section\"]\n",
       "ini[0].flags: remove_section would remove the section [windows] of WIN.INI at uninstall "
       "and rollback, a section Windows itself reads"},
      {"section of SYSTEM.INI",
       ini + "ini_file = '{win}\\SYSTEM.INI'\nsection = \"386Enh\"\nflags = [\"remove_section\"]\n",
       "ini[0].flags: remove_section would remove the section [386Enh] of {win}\\SYSTEM.INI"},
      {"section allowed by the item",
       ini + "section = \"windows\"\nflags = [\"remove_section\"]\nallow_broad_removal = true\n",
       ""},
      {"remove_key counts first",
       ini + "section = \"windows\"\nflags = [\"remove_section\", \"remove_key\"]\n", ""},
  };
  // Which removal flag counts first depends on the flag and not on its place in the list: the row
  // with remove_key_tree written before remove_value still builds, since remove_value wins. The
  // INI row with remove_section before remove_key goes the same way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Build("[setup]\nproduct_name = \"P\"\n" + c.item);
    // OUT is not looked at here, as a row that succeeds leaves it behind for the next.
    if (*c.error == '\0') {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

TEST_F(BuilderCliTest, RefusesAFileBeyondTheFourGigabytesOfItsSizeField) {
  // A sparse file: its size is checked before a byte of it is read.
  { std::ofstream big(root_ / "big.bin", std::ios::binary); }
  // 4294967296 bytes, one more than the largest size that 32 bits hold. The block above closes the
  // stream before the size is changed.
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
  // No m.toml is written, so these rows also show that the arguments are checked before the
  // manifest is opened: otherwise the message would be about the missing file and the status 1.
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"build", "build: the manifest is missing"},
      {"build m.toml", "build: the output directory is missing"},
      {"build -o OUT", "build: the manifest is missing"},
      {"build m.toml -o OUT --level 13", "--level: 13 is not a compression level 0.."},
      {"build m.toml -o OUT --threads 0", "--threads: 0 is not a number of threads"},
      {"build m.toml -o OUT --disk-size x", "--disk-size: x is not a size in bytes"},
      {"build m.toml -o OUT --disk-size 16", "--disk-size: 16 is not a size in bytes 17.."},
      {"build m.toml -o OUT --disk-size=2147483648", "--disk-size: 2147483648 is not a size"},
      {"build m.toml -o OUT --bogus", "build: unknown option --bogus"},
      {"build m.toml -o OUT --bogus=1", "build: unknown option --bogus"},
      {"build m.toml -o OUT -o OTHER", "build: -o is given twice"},
      {"build m.toml --output=OUT -o OTHER", "build: -o is given twice"},
      {"build m.toml -o OUT --level 1 --level=2", "build: --level is given twice"},
      {"build m.toml -o OUT other.toml", "build: unexpected argument other.toml"},
      {"build m.toml -o", "build: -o needs a value"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(std::string("qzsetup: ") + c.error), std::string::npos) << c.args << "\n"
                                                                                 << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// --help describes every option on standard output; --version names the
// compression library; values may follow an '='.
TEST_F(BuilderCliTest, HelpVersionAndOptionValues) {
  // Asking a subcommand must still give the whole list, so the same options are looked for in the
  // four outputs.
  for (const char* args : {"--help", "-h", "build --help", "inspect -h"}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_TRUE(r.err.empty()) << r.err;
    for (const char* option :
         {"-o, --output OUTDIR", "--setup-exe PATH", "--uninstaller PATH", "--disk-size BYTES",
          "--level N", "--threads N", "--memory MIB", "--time-zone-offset MIN", "--offset N",
          "--sl I D", "--version", "Exit status"}) {
      EXPECT_NE(r.out.find(option), std::string::npos) << args << ": " << option;
    }
  }
  const Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qzsetup ", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("compression: "), std::string::npos) << version.out;

  // 2000 equal bytes: stored at level 0, so spread over disks of 100 bytes.
  WriteFile(root_ / "a.txt", std::string(2000, 'a'));
  WriteFile(root_ / "setup.toml",
            "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"a.txt\"\n"
            "dest_path = '{app}\\A.TXT'\n");
  const Result r = Run("build " + (root_ / "setup.toml").string() +
                       " --output=" + (root_ / "OUT").string() + " --level=0 --disk-size=100");
  ASSERT_EQ(r.status, 0) << r.err;
  // Level 0 adds its own framing to the 2000 bytes, so more than 2000 are stored. Twenty disks of
  // 100 bytes hold 2000 at most, so SETUP.20 must be there. Had --level=0 or --disk-size=100 been
  // ignored, far fewer disks would do.
  EXPECT_GT(Load(root_ / "OUT" / "SETUP.0").FileItems[0].StoredSize, 2000u);
  EXPECT_TRUE(fs::exists(root_ / "OUT" / "SETUP.20"));
}

// Every disk file is closed before the next one is opened: a build of more
// disks than the process may hold open files succeeds, and its data read back.
TEST_F(BuilderCliTest, WritesMoreDisksThanTheOpenFileLimit) {
  // About half of the 200000 bytes do not compress, so some 100 disks of 1000 bytes are needed for
  // them alone, three times the 32 files allowed.
  WriteFile(root_ / "a.bin", Pattern(200000, 7));
  WriteFile(
      root_ / "setup.toml",
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"a.bin\"\ndest_path = '{app}\\A'\n");
  // The text in front of the command runs in the same shell, so the limit holds for the builder
  // and ends with it; the test process and the inspection below keep theirs.
  const Result r = Run("build " + (root_ / "setup.toml").string() + " -o " +
                           (root_ / "OUT").string() + " --disk-size 1000 --threads 2",
                       "ulimit -n 32;");
  ASSERT_EQ(r.status, 0) << r.err;
  // Matches the first digit of the number of disks; the number itself depends on the compressor.
  EXPECT_NE(r.out.find("on 1"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(root_ / "OUT" / "SETUP.100"));
  const Result inspect = Run("inspect disks " + (root_ / "OUT").string());
  EXPECT_EQ(inspect.status, 0) << inspect.err;
}

// One run lists the faults of every item and field, up to a cap.
TEST_F(BuilderCliTest, ReportsEveryFaultOfTheManifest) {
  WriteSources(root_);
  std::string manifest =
      "[setup]\nproduct_name = \"P\"\nfooter_text = \"{app}\"\ncolour = 1\n"
      "[[files]]\nsource = \"src/readme.txt\"\ndest_path = '{app}\\R'\nflags = [\"shiny\"]\n"
      "[[files]]\nsource = \"nowhere.txt\"\ndest_path = '{app}\\N'\n"
      "[[registry]]\nroot_key = \"HKXX\"\nsub_key = \"S\"\n";
  Result r = Build(manifest);
  EXPECT_EQ(r.status, 1);
  for (const char* fault :
       {"setup.toml:3:15: setup.footer_text: directory constants are not expanded",
        "setup.toml:4:1: setup.colour: unknown key",
        "setup.toml:8:10: files[0].flags: unknown flag \"shiny\"",
        "setup.toml:13:12: registry[0].root_key: unknown root key",
        "setup.toml:9:1: files[1].source: missing source file", "5 errors (nothing was written)"}) {
    EXPECT_NE(r.err.find(fault), std::string::npos) << fault << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(root_ / "OUT"));

  // 84 destinations too long: 50 are listed, the rest counted.
  manifest = "[setup]\nproduct_name = \"P\"\n";
  for (int i = 0; i < 84; ++i) {
    manifest += "[[files]]\nsource = \"src/readme.txt\"\ndest_path = '{app}\\" +
                std::string(60, 'x') + std::to_string(i) + "'\n";
  }
  r = Build(manifest);
  EXPECT_EQ(r.status, 1);
  // Counting from 0, files[49] is the fiftieth and last to be listed; 84 less 50 leaves the 34 of
  // the closing line.
  EXPECT_NE(r.err.find("files[49].dest_path: the text is"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("files[50].dest_path"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("... and 34 more errors"), std::string::npos) << r.err;
}

// A manifest path that is no file says what it is.
TEST_F(BuilderCliTest, TheManifestPathItselfIsChecked) {
  fs::create_directories(root_ / "dir.toml");
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {(root_ / "dir.toml").string(), "dir.toml: the manifest is a directory, not a file"},
      {(root_ / "none.toml").string(), "none.toml: the manifest does not exist"},
  };
  for (const auto& c : cases) {
    const Result r = Run("build " + c.path + " -o " + (root_ / "OUT").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
  }
}

// A directory source becomes one item per selected file, in the order of
// their paths; patterns without '/' match names at any depth, "**" crosses
// directories, and an excluded directory is skipped as a whole.
TEST_F(BuilderCliTest, DirectorySourcesExpandToOneItemPerFile) {
  for (const char* name : {"tree/b.txt", "tree/a.dll", "tree/sub/c.txt", "tree/sub/deep/d.txt",
                           "tree/sub/e.log", "tree/.git/HEAD", "tree/doc/f.txt"}) {
    WriteFile(root_ / name, name);
  }
  const std::string head = "[setup]\nproduct_name = \"P\"\n";
  const struct {
    const char* patterns;
    std::vector<std::string> dests;
  } cases[] = {
      {"exclude = [\".git\"]",
       {"a.dll", "b.txt", "doc\\f.txt", "sub\\c.txt", "sub\\deep\\d.txt", "sub\\e.log"}},
      {"include = [\"*.txt\"]\nexclude = [\"doc\"]", {"b.txt", "sub\\c.txt", "sub\\deep\\d.txt"}},
      {"include = [\"sub/**\"]\nexclude = [\"*.log\"]", {"sub\\c.txt", "sub\\deep\\d.txt"}},
      {"include = [\"sub/*\"]", {"sub\\c.txt", "sub\\e.log"}},
      {"include = [\"**/d.txt\", \"?.dll\"]", {"a.dll", "sub\\deep\\d.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patterns);
    // The entry's flags and its folder T must reach each item made from it, which the loop below
    // checks.
    const Result r = Build(head + "[[files]]\nsource = \"tree\"\ndest_path = '{app}\\T'\n" +
                           c.patterns + "\nflags = [\"readme\"]\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const TSetupInfo info = Load(root_ / "OUT" / "SETUP.0");
    std::vector<std::string> dests;
    for (const TFileItem& item : info.FileItems) {
      dests.push_back(item.DestPath.Str().substr(8));  // behind "{app}\T\"
      EXPECT_EQ(+item.FileFlags, ffReadme);
    }
    EXPECT_EQ(dests, c.dests);
  }
  // The items carry the files' own contents.
  ASSERT_EQ(Run("inspect disks " + (root_ / "OUT").string()).status, 0);

  // A file whose destination does not fit is named; so is an empty selection.
  WriteFile(root_ / "tree" / "sub" / (std::string(60, 'n') + ".txt"), "long");
  Result r = Build(head + "[[files]]\nsource = \"tree\"\ndest_path = '{app}\\T'\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("setup.toml:5:13: files[0].dest_path: sub/" + std::string(60, 'n') +
                       ".txt: the destination {app}\\T\\sub\\" + std::string(60, 'n') +
                       ".txt is 76 bytes in code page 936, the field holds 63"),
            std::string::npos)
      << r.err;
  r = Build(head +
            "[[files]]\nsource = \"tree\"\ndest_path = '{app}\\T'\ninclude = [\"*.none\"]\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("files[0].source: " + (root_ / "tree").string() +
                       " holds no file that the patterns select"),
            std::string::npos)
      << r.err;
}

// The summary: counts with their plurals, sizes in units with the bytes
// beside them, the input before and after de-duplication.
TEST_F(BuilderCliTest, TheSummaryCountsAndMeasures) {
  // a.txt and same.txt are equal in content but two files on disk, while A and A2 below are one
  // file named twice. That is what tells the three sizes of the second build apart.
  WriteFile(root_ / "a.txt", std::string(3000, 'a'));
  WriteFile(root_ / "same.txt", std::string(3000, 'a'));
  WriteFile(root_ / "b.txt", "b");
  Result r = Build(
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"b.txt\"\ndest_path = '{app}\\B'\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 1 file (1 piece) on 1 disk in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("files:    1 byte\n"), std::string::npos) << r.out;

  r = Build(
      "[setup]\nproduct_name = \"P\"\n"
      "[[files]]\nsource = \"a.txt\"\ndest_path = '{app}\\A'\n"
      "[[files]]\nsource = \"a.txt\"\ndest_path = '{app}\\A2'\n"
      "[[files]]\nsource = \"same.txt\"\ndest_path = '{app}\\S'\n"
      "[[files]]\nsource = \"b.txt\"\ndest_path = '{app}\\B'\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 4 files (2 pieces) on 1 disk in "), std::string::npos) << r.out;
  // 9001 counts the items (three times 3000, and 1), 6001 the source files, with a.txt read once,
  // and 3001 the distinct contents. Divided by 1024 they give 8.79, 5.86 and 2.93, rounded to one
  // place.
  EXPECT_NE(r.out.find("files:    8.8 KiB (9,001 bytes)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("read:     5.9 KiB (6,001 bytes)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("distinct: 2.9 KiB (3,001 bytes) after de-duplication\n"), std::string::npos)
      << r.out;
}

// Files that go to {app} of a setup without a folder of its own go to the
// Windows directory: the summary warns, and the build still succeeds.
TEST_F(BuilderCliTest, TheSummaryWarnsOfFilesGoingToTheWindowsDirectory) {
  WriteFile(root_ / "a.txt", "a");
  const std::string warning =
      "to {app}, but the options lack own_app_folder: {app} is then the "
      "Windows directory, so they are installed there, and setup ignores "
      "/DIR=";
  const std::string toApp = "[[files]]\nsource = \"a.txt\"\ndest_path = '{app}\\A'\n";
  const std::string toSys = "[[files]]\nsource = \"a.txt\"\ndest_path = '{sys}\\A'\n";
  // The first row has three files, of which the one in {sys} must not be counted. The options line
  // of the third stands before its [[files]], where it still belongs to [setup].
  const struct {
    const char* name;
    std::string manifest;
    const char* count;  // empty: no warning
  } cases[] = {
      {"no own folder", toApp + toSys + "[[files]]\nsource = \"a.txt\"\ndest_path = '{app}\\B'\n",
       "warning: 2 files go"},
      {"one file", toApp, "warning: 1 file goes"},
      {"own folder", "options = [\"own_app_folder\"]\n" + toApp, ""},
      {"nothing to {app}", toSys, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Build("[setup]\nproduct_name = \"P\"\n" + c.manifest);
    ASSERT_EQ(r.status, 0) << r.err;
    if (*c.count == '\0') {
      EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    } else {
      // The inner parentheses make a std::string first; two plain character pointers could not be
      // added.
      EXPECT_NE(r.out.find(c.count + (" " + warning)), std::string::npos) << r.out;
    }
  }
}

// SIGINT or SIGTERM stops a build: nothing of it stays, and a later build
// removes the directory of a build whose process is gone.
TEST_F(BuilderCliTest, AnInterruptedBuildLeavesNothing) {
  // Enough data that the build is still compressing when the signal comes.
  WriteFile(root_ / "small.bin", "x");
  // 48 MiB, compressed below at level 9 by one thread. small.bin comes first in the manifest, so
  // the first disk file can appear while this one is still being worked on.
  WriteFile(root_ / "big.bin", Pattern(48 << 20, 3));
  WriteFile(root_ / "setup.toml",
            "[setup]\nproduct_name = \"P\"\n"
            "[[files]]\nsource = \"small.bin\"\ndest_path = '{app}\\S'\n"
            "[[files]]\nsource = \"big.bin\"\ndest_path = '{app}\\B'\n");
  const char* tool = std::getenv("QZSETUP");
  ASSERT_NE(tool, nullptr);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // fork and exec instead of Run: the test needs the builder's own process number, to signal it
    // and to know the name of its working directory. exec keeps the number that fork returned.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string manifest = (root_ / "setup.toml").string();
      const std::string out = (root_ / "OUT").string();
      // Silences the child's error output. If exec fails, _exit(127) ends the child without
      // running the exit handlers it inherited from the test process.
      std::freopen("/dev/null", "w", stderr);
      ::execl(tool, tool, "build", manifest.c_str(), "-o", out.c_str(), "--threads", "1", "--level",
              "9", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Signal once the first disk file is there: the big file is still
    // being compressed then.
    const fs::path building = root_ / (".OUT.qzbuild-" + std::to_string(child));
    int status = 0;
    bool exited = false;
    // Looks again about each millisecond. waitpid with WNOHANG notices a build that has already
    // ended, for which the loop would otherwise wait without end.
    while (!fs::exists(building / "SETUP.1")) {
      if (::waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        break;
      }
      ::usleep(1000);
    }
    // An ended process has been reaped by then, so no signal may be sent: its number could belong
    // to another one.
    ASSERT_FALSE(exited) << "the build ended before it was interrupted";
    ::kill(child, signal);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The builder has to catch the signal, clean up and exit by itself; killed by the signal it
    // would not count as exited. 128 plus the signal number is what shells report: 130 for SIGINT,
    // 143 for SIGTERM.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::exists(building));
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
  }

  // A build directory of a process that is gone, and one of a running one.
  const pid_t gone = ::fork();
  if (gone == 0) {
    ::_exit(0);
  }
  // Waited for, as a zombie would still answer to its number.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path stale = root_ / (".OUT.qzbuild-" + std::to_string(gone));
  // The test's own process stands for a build that still runs; its directory must survive the next
  // build into the same OUT.
  const fs::path alive = root_ / (".OUT.qzbuild-" + std::to_string(::getpid()));
  WriteFile(stale / "SETUP.1", "partial");
  WriteFile(alive / "SETUP.1", "partial");
  const Result r = Build(
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"small.bin\"\ndest_path = '{app}\\S'\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(alive));
}

// A write that fails (here: the file size limit) is reported with the file
// it concerns, and the build leaves nothing behind.
TEST_F(BuilderCliTest, AWriteErrorNamesTheFileAndLeavesNothing) {
  // Stored uncompressed at level 0, the 300000 bytes go far beyond the limit set below, whatever
  // the compressor.
  WriteFile(root_ / "a.bin", Pattern(300000, 5));
  WriteFile(
      root_ / "setup.toml",
      "[setup]\nproduct_name = \"P\"\n[[files]]\nsource = \"a.bin\"\ndest_path = '{app}\\A'\n");
  // 64 KiB at most per file, and the signal of a larger write ignored: the
  // write fails with EFBIG instead.
  const Result r = Run(
      "build " + (root_ / "setup.toml").string() + " -o " + (root_ / "OUT").string() + " --level 0",
      "ulimit -f 64; trap '' XFSZ;");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the disk files: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/SETUP.1: File too large"), std::string::npos) << r.err;
  for (const auto& entry : fs::directory_iterator(root_)) {
    // Looks for OUT anywhere in the name, which covers the output directory and a leftover
    // .OUT.qzbuild- beside it.
    EXPECT_EQ(entry.path().filename().string().find("OUT"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace qz
