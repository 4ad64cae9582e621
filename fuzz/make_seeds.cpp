// Writes the seed corpora of the fuzzers: valid inputs of every kind, so
// that the fuzzers start from inputs that reach deep into the readers.
// Between them the seeds hold every record kind, every flag bit and every
// enumeration value.
//
//   make_seeds DIR EXAMPLES  creates a directory per target in DIR; the
//                            manifests of EXAMPLES/*/setup.toml become
//                            manifest seeds beside the generated ones
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/format/file_data.h"
#include "core/format/records.h"
#include "core/format/setup_info.h"
#include "core/format/single_file.h"
#include "core/format/undo_log.h"
#include "sample_setup.h"
#include "structured.h"

namespace {

namespace fs = std::filesystem;
namespace fz = qz::fuzzing;

// Reports failure through the result and never throws, so main can go on with the remaining seeds.
bool Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may reach the disk, and fail, only then.
  return std::fclose(f) == 0 && ok;
}

// Copies a record as it lies in memory, the counterpart of the memcpy calls with which the fuzz
// targets take it out again.
std::string Bytes(const void* p, std::size_t n) {
  return std::string(static_cast<const char*>(p), n);
}

// One more record per flag bit and enumeration value, copied from the
// first record of its list, and every header option.
qz::TSetupInfo WithEveryFlag(qz::TSetupInfo info) {
  for (const qz::TFlagName& option : qz::kHeaderOptionNames) {
    info.Header.Options = static_cast<std::uint16_t>(info.Header.Options | option.Mask);
  }
  // The first record is held by value because push_back may move the list and leave a reference
  // dangling. The list must not be empty. Each setter overwrites its field, so a new record
  // carries exactly one bit there: one directory and two flags give three directories.
  const auto each = [](auto& list, const qz::TFlagName* names, std::size_t count, auto set) {
    const auto first = list.front();
    for (std::size_t i = 0; i < count; ++i) {
      auto record = first;
      set(record, static_cast<std::uint8_t>(names[i].Mask));
      list.push_back(record);
    }
  };
  each(info.DirItems, qz::kDirFlagNames, 2, [](auto& r, std::uint8_t m) { r.DirFlags = m; });
  // Taken before the list grows, because the loop below needs the original number of files.
  const std::size_t files = info.FileItems.size();
  each(info.FileItems, qz::kFileFlagNames, 8, [](auto& r, std::uint8_t m) { r.FileFlags = m; });
  each(info.FileItems, qz::kVersionFlagNames, 2,
       [](auto& r, std::uint8_t m) { r.VersionFlags = m; });
  // Relies on the named modes running from 0 without a gap; the first value without a name ends
  // the loop.
  for (std::uint8_t mode = 0; qz::ReplaceModeName(mode) != nullptr; ++mode) {
    qz::TFileItem item = info.FileItems.front();
    item.ReplaceMode = mode;
    info.FileItems.push_back(item);
  }
  while (info.FileDataItems.size() < info.FileItems.size()) {
    // Every file item needs a data item, since EncodeSetupInput indexes both lists with the same
    // i. The added ones reuse the original placements in turn: with 3 files, items 3, 4, 5 and 6
    // take those of 0, 1, 2 and 0.
    info.FileDataItems.push_back(info.FileDataItems[info.FileDataItems.size() % files]);
  }
  each(info.IniItems, qz::kIniFlagNames, 2, [](auto& r, std::uint8_t m) { r.IniFlags = m; });
  each(info.RegItems, qz::kRegFlagNames, 4, [](auto& r, std::uint8_t m) { r.RegFlags = m; });
  each(info.RunItems, qz::kRunFlagNames, 1, [](auto& r, std::uint8_t m) { r.RunFlags = m; });
  return info;
}

// A manifest with every table, option, flag and value name.
const char kEveryFlagManifest[] = R"toml(
[setup]
product_name = "全部"
product_name_with_version = "全部 1.0"
footer_text = "footer"
target_folder_name = "全部"
program_group_name = "全部"
uninstall_icon_caption = "卸载"
min_windows_version = "3.10"
min_nt_version = "3.51"
background_color = 255
options = ["uninstall_support", "own_app_folder", "no_folder_step", "no_group_step",
           "offer_no_icons", "restart_at_end", "solid_background", "uninstall_icon_always",
           "replace_uninstall_entries"]
license_file = "license.txt"
info_before_file = "info_before.txt"
info_after_file = "raw.bin"
text_files_raw = true

[build]
time_zone_offset = -300

[[dirs]]
path = "{app}\\A"
flags = ["keep", "remove_at_exit"]

[[files]]
source = "a.exe"
dest_path = "{app}\\A.EXE"
flags = ["ask_replace", "permanent", "defer_if_busy", "remove_at_exit", "self_register",
         "ref_counted", "readme"]
version_flags = ["time_on_tie"]
version = "1.2.3.4"
replace_mode = "if_missing"
source_time = 2001-02-03T04:05:06+08:00

[[files]]
source = "b.dat"
flags = ["uninstall_data"]
version = "none"
replace_mode = "ignore_version"
source_time = 1601-01-01T00:00:00

[[files]]
source = "c.dll"
dest_path = "{sys}\\C.DLL"
version = "auto"
replace_mode = "keep_newer_quietly"

[[icons]]
link_name = "{group}\\A"
target_path = "{app}\\A.EXE"
arguments = "/x {guid}"
start_dir = "{app}"
icon_path = "{app}\\A.EXE"
icon_number = -1

[[ini]]
ini_file = ""
section = "S"
key_name = "K"
key_value = "{app}"
flags = ["remove_key", "remove_section"]
allow_broad_removal = false

[[registry]]
root_key = "HKEY_CLASSES_ROOT"
sub_key = "A"
value_kind = "none"
flags = ["keep_existing", "remove_value", "clear_default", "remove_key_tree"]
allow_broad_removal = true

[[registry]]
root_key = "HKU"
sub_key = "A"
value_name = "E"
value_kind = "expand_string"
value_data = "%PATH%;{app}"

[[registry]]
root_key = 2147483653
sub_key = "A"
value_kind = "number"
value_data = -2147483648

[[registry]]
root_key = "HKDD"
sub_key = "A"
value_kind = "binary"
value_data = [0, 1, 255]

[[uninstall_delete]]
delete_path = "{app}\\*.log"

[[run]]
exe_path = "{app}\\A.EXE"
arguments = "--first"
flags = ["no_wait"]
)toml";

// Binary mode keeps line ends as they are, so the seed equals the manifest byte for byte. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_seeds DIR EXAMPLES\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  // Collects the result of every write. The &= does not short-circuit, so one failure does not
  // keep the later seeds from being written.
  bool ok = true;

  qz::testing::MemoryDisks disks;
  qz::TFileDataWriter writer(disks, 400);
  const qz::TSetupInfo sample = qz::testing::MakeSampleSetup(writer);
  // Must come before the disks are read below: the writer is done with them only after Finish.
  writer.Finish();
  const qz::TSetupInfo every = WithEveryFlag(sample);
  for (bool compress : {false, true}) {
    const std::string suffix = compress ? "_z" : "_raw";
    // Pointers spare a copy of each setup. Two setups, raw and compressed, give four names in each
    // of the two directories.
    for (const auto& [name, info] : {std::pair{"sample", &sample}, std::pair{"every", &every}}) {
      qz::MemorySink sink;
      qz::WriteSetupInfo(sink, *info, compress);
      ok &= Write(dir + "/setup_info/" + name + suffix, sink.Bytes());
      // The structured target does not read a finished file but the input of DecodeSetupInput, so
      // the same setup is encoded differently here.
      ok &=
          Write(dir + "/setup_info_struct/" + name + suffix, fz::EncodeSetupInput(*info, compress));
    }
  }

  // One seed per file: its records, the split points and the three disks.
  std::string all;
  for (const auto& entry : disks.Files()) {
    all += entry.second;
  }
  const std::uint16_t end1 = static_cast<std::uint16_t>(disks.Files()[1].size());
  // Both ends count from the start of the joined disks: two disks of 400 bytes give 400 and 800.
  // They are stored as uint16, so the sample has to stay below 64 KB.
  const std::uint16_t end2 = static_cast<std::uint16_t>(end1 + disks.Files()[2].size());
  for (std::size_t i = 0; i < sample.FileItems.size(); ++i) {
    // The order must match the offsets fuzz_file_data.cpp reads: 95 + 12 + 2 + 2 = 111 bytes, then
    // the disks.
    const std::string seed = Bytes(&sample.FileItems[i], sizeof(qz::TFileItem)) +
                             Bytes(&sample.FileDataItems[i], sizeof(qz::TFileDataItem)) +
                             Bytes(&end1, 2) + Bytes(&end2, 2) + all;
    ok &= Write(dir + "/file_data/file" + std::to_string(i), seed);
  }

  // A single setup file of the sample: stand-ins for the two programs, the
  // first disk as the file data and the uncompressed setup information.
  {
    qz::MemorySink infoSink;
    qz::WriteSetupInfo(infoSink, sample, false);
    const std::string loader = "MZ loader";
    const std::string setup = "MZ setup program";
    const std::string& data = disks.Files()[1];
    const std::string& infoBytes = infoSink.Bytes();
    // Each call opens its own source, so the checksum starts at the first byte of the part.
    auto crc = [](const std::string& s) {
      qz::MemorySource source(s);
      return qz::Crc32Of(source, s.size());
    };
    auto size = [](const std::string& s) { return static_cast<std::uint32_t>(s.size()); };
    const qz::TSingleFileTrailer trailer =
        qz::MakeSingleFileTrailer(size(loader), size(setup), crc(setup), size(data), crc(data),
                                  size(infoBytes), crc(infoBytes));
    // The parts lie without gaps in the order their sizes were passed. The loader has 9 bytes and
    // the setup program 16, so the latter starts at 9 and the file data at 25; the trailer comes
    // last.
    ok &= Write(dir + "/single_file/sample",
                loader + setup + data + infoBytes + qz::EncodeSingleFileTrailer(trailer));
  }

  // The sample's files across small disks and in one file, at the levels
  // that give stored, fixed and dynamic deflate blocks; a stream given as
  // it is and a piece moved off its place.
  fz::FileDataInput pieces;
  int level = 0;
  for (const std::string& contents : qz::testing::SampleFileContents()) {
    fz::FilePiece piece;
    piece.Level = level;
    piece.Contents = contents;
    pieces.Pieces.push_back(piece);
    // The first piece gets level 0, the second 1 and all later ones 9.
    level = level == 0 ? 1 : 9;
  }
  // Must not be below kLeastDiskSize: the encoder stores the difference, here 200 - 17 = 183, and
  // the decoder adds the 17 back.
  pieces.DiskSizeLimit = 200;
  ok &= Write(dir + "/file_data_struct/disks", fz::EncodeFileDataInput(pieces));
  // The same pieces serve again; the target ignores the disk size in this layout and puts Prefix
  // filler bytes before the file data.
  pieces.SingleFile = true;
  pieces.Prefix = 16;
  ok &= Write(dir + "/file_data_struct/single", fz::EncodeFileDataInput(pieces));
  fz::FilePiece raw;
  raw.Level = -1;
  // The length is explicit because the bytes contain a zero, which would end a C string. The
  // literal is split because a, b and c are hex digits and would otherwise be read as part of the
  // escape before them.
  raw.Contents = std::string(
      "\x78\x01\x01\x03\x00\xFC\xFF"
      "abc\x02\x4D\x01\x27",
      14);
  raw.UnpackedSize = 3;
  // Equals the last four bytes of the stream, high byte first.
  raw.Checksum = 0x024D0127;
  // Copied now, because the list it comes from is replaced below.
  fz::FilePiece moved = pieces.Pieces.back();
  // Adds 1 to FirstDisk and, in the next line, takes 4 from DataOffset; LastDisk stays. The target
  // then no longer demands that the contents come back.
  moved.Move[0] = 1;
  moved.Move[2] = -4;
  pieces.SingleFile = false;
  // Gives 20 bytes a disk. Header and data marker take 16, which leaves 4 for data beside them and
  // spreads a piece over several disks.
  pieces.DiskSizeLimit = fz::kLeastDiskSize + 3;
  // The right side is built completely before the assignment, so front() still reads the old list.
  pieces.Pieces = {raw, moved, pieces.Pieces.front()};
  ok &= Write(dir + "/file_data_struct/raw_moved", fz::EncodeFileDataInput(pieces));

  // Logs: the sample (every kind), an empty one, every file flag, a kind
  // this version does not know and a run stopped half-way.
  qz::TUndoChanges changes = qz::testing::MakeSampleUndoLog();
  changes.AddRecord(qz::ukRemoveFile, {"C:\\S\\A.DLL", "{ref}"},
                    qz::ufPreexisting | qz::ufUninstallOnly | qz::ufSharedCount | qz::ufComServer |
                        qz::ufShellNotify);
  changes.AddRecord(qz::ukRemoveDirectory, {"C:\\S"}, qz::udShellNotify);
  // One past the last known kind, with three raw bytes as data and 7 as its parameter.
  changes.AddRawRecord(static_cast<qz::TUndoKind>(qz::kLastUndoKind + 1), "new", 3, 7);
  qz::MemorySink log;
  changes.SaveToFile(log);
  ok &= Write(dir + "/undo_log/sample", log.Bytes());
  // Changes the log already saved, so the seed without progress has to be written before. The
  // played count must not exceed the number of records, or the reader refuses the log.
  qz::WriteUndoLogProgress(log, {4, qz::kResumeSharedCountLowered});
  ok &= Write(dir + "/undo_log/resumed", log.Bytes());
  qz::MemorySink empty;
  qz::TUndoChanges("", false).SaveToFile(empty);
  ok &= Write(dir + "/undo_log/empty", empty.Bytes());
  qz::TUndoLogFile file;
  file.AppTitle = changes.AppTitle();
  file.AdminInstall = true;
  file.Records = changes.Records();
  ok &= Write(dir + "/undo_log_struct/sample", fz::EncodeUndoLogInput(file, false));
  // The first seed leaves the progress out and begins with flag byte 1; this one sets bit 1 as
  // well and begins with 3.
  file.Progress = {4, qz::kResumeSharedCountLowered};
  ok &= Write(dir + "/undo_log_struct/resumed", fz::EncodeUndoLogInput(file, true));

  ok &= Write(dir + "/manifest/every", kEveryFlagManifest);
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty range instead of an
  // exception; the check at the end turns it into exit code 1.
  for (const auto& entry : fs::directory_iterator(argv[2], error)) {
    const fs::path manifest = entry.path() / "setup.toml";
    if (fs::exists(manifest)) {
      // The seed takes the name of the example's directory, since every manifest has the same file
      // name.
      ok &= Write(dir + "/manifest/" + entry.path().filename().string(), ReadFile(manifest));
    }
  }

  if (!ok || error) {
    std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
