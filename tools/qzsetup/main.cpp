// qzsetup: the portable tool of the setup system.
//
//   qzsetup inspect setup PATH [--offset N]
//   qzsetup inspect disks DIR
//   qzsetup inspect disks FILE --sl INFO_OFFSET DATA_OFFSET
//   qzsetup inspect log PATH
//   qzsetup inspect single FILE
//   qzsetup build MANIFEST -o OUTDIR [--setup-exe PATH] [--uninstaller PATH] [--disk-size BYTES]
//                 [--single-file NAME.EXE [--loader PATH]]
//                 [--level 0..12] [--threads N] [--memory MIB] [--time-zone-offset MINUTES]
//   qzsetup --help | -h | --version
//
// inspect writes JSON on stdout (docs/inspect.md).  Exit status 0 when
// everything is valid, 1 on damage (with a message on stderr naming the
// file, the offset and what is wrong), 2 on a usage error.  build writes a
// summary on stdout; exit status 1 when the build failed (nothing is written
// then, every fault of the input is listed), 2 on a usage error, 128 + the
// signal's number when interrupted.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder.h"
#include "compress.h"
#include "core/format/errors.h"
#include "core/format/file_data.h"
#include "core/format/records.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"
#include "core/format/undo_log.h"
#include "gbk.h"
#include "json.h"
#include "manifest.h"
#include "single_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qz::tool {
namespace {

// Exit statuses of the process. ParseBuildOptions also returns kValid to mean that BuildCommand
// may go on.
constexpr int kValid = 0;
constexpr int kDamaged = 1;
constexpr int kUsage = 2;

constexpr const char kSynopsis[] =
    "usage: qzsetup inspect setup PATH [--offset N]\n"
    "       qzsetup inspect disks DIR\n"
    "       qzsetup inspect disks FILE --sl INFO_OFFSET DATA_OFFSET\n"
    "       qzsetup inspect log PATH\n"
    "       qzsetup inspect single FILE\n"
    "       qzsetup build MANIFEST -o OUTDIR [--setup-exe PATH] [--uninstaller PATH]\n"
    "                     [--disk-size BYTES] [--level 0..12] [--threads N]\n"
    "                     [--memory MIB] [--time-zone-offset MINUTES]\n"
    "                     [--single-file NAME.EXE [--loader PATH]]\n"
    "       qzsetup --help | --version\n";

constexpr const char kHelp[] =
    "\n"
    "Builds setups from a manifest and shows what setup files, disk files and\n"
    "uninstall logs hold.\n"
    "\n"
    "inspect (JSON on stdout, see docs/inspect.md):\n"
    "  setup PATH               the setup information SETUP.0\n"
    "    --offset N             ... found at byte N of PATH\n"
    "  disks DIR                check every file's data on SETUP.1..n in DIR (or in\n"
    "                           sibling DISKn folders) against DIR/SETUP.0\n"
    "  disks FILE --sl I D      the same for a single setup file: setup information\n"
    "                           at byte I, file data at byte D\n"
    "  log PATH                 an uninstall log\n"
    "  single FILE              a single setup file: its trailer, each part's\n"
    "                           checksum and every file's data\n"
    "\n"
    "build MANIFEST (see docs/manifest.md and docs/packaging.md):\n"
    "  -o, --output OUTDIR      where SETUP.0, SETUP.1..n and SETUP.EXE go (required)\n"
    "  --setup-exe PATH         the setup program, copied as SETUP.EXE; default: the\n"
    "                           environment variable QZSETUP_SETUP_EXE; without both\n"
    "                           no SETUP.EXE is written (one of an earlier build goes)\n"
    "  --uninstaller PATH       DEDARU32.EXE, installed into {win} by a setup with\n"
    "                           uninstall support; default: QZSETUP_UNINSTALLER\n"
    "  --disk-size BYTES        largest disk file (17..2147483647; default: one disk)\n"
    "  --level N                compression level: 0 stored, 1 fastest, 9 as zlib's\n"
    "                           best, 10 (default) to 12 smaller and slower\n"
    "  --threads N              compress on N threads (default: one per processor);\n"
    "                           the output does not depend on it\n"
    "  --memory MIB             memory budget of the compression (8..1048576; default:\n"
    "                           64 per thread, 256 to 1024); files over an eighth of\n"
    "                           it, at most 32 MiB, are compressed in parts\n"
    "  --time-zone-offset MIN   time zone of the file times, minutes east of UTC\n"
    "                           (-1440..1440); overrides [build] time_zone_offset\n"
    "  --single-file NAME.EXE   write one executable OUTDIR/NAME.EXE instead (the\n"
    "                           loader, the setup program and the setup; see\n"
    "                           docs/single-file.md); needs the setup program\n"
    "  --loader PATH            its loader; default: QZSETUP_LOADER\n"
    "\n"
    "Options take their value as the next argument or after '=' (--level=6).\n"
    "  -h, --help               this text\n"
    "  --version                the version and the compression libraries\n"
    "\n"
    "Exit status: 0 success, 1 failure or damage (nothing is written by a failed\n"
    "build), 2 usage error, 128 + signal number when a build is interrupted.\n";

// Goes to stderr, so a script that reads JSON from stdout gets nothing there after a wrong call.
int Usage() {
  std::fputs(kSynopsis, stderr);
  std::fputs("Try 'qzsetup --help' for more.\n", stderr);
  return kUsage;
}

// A usage error with its reason.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "qzsetup: %s\nTry 'qzsetup --help' for more.\n", message.c_str());
  return kUsage;
}

// Help that was asked for is a result, not an error: it goes to stdout with status 0, unlike
// Usage.
int Help() {
  std::fputs(kSynopsis, stdout);
  std::fputs(kHelp, stdout);
  return kValid;
}

int Version() {
  std::printf("qzsetup %s\ncompression: %s; large files in parts: %s\n", QZ_VERSION,
              BufferCompressorName().c_str(), PartCompressorName().c_str());
  return kValid;
}

// The message of an exception of the core, whose texts are GBK.
std::string MessageOf(const std::exception& e) {
  // Only what() is converted from GBK; Detail() is appended as it stands. An empty detail adds no
  // colon.
  if (const auto* damaged = dynamic_cast<const ESourceDamaged*>(&e)) {
    if (!damaged->Detail().empty()) {
      return GbkToUtf8(damaged->what()) + ": " + damaged->Detail();
    }
  }
  return GbkToUtf8(e.what());
}

void Report(const std::string& message) {
  std::fprintf(stderr, "qzsetup: %s\n", message.c_str());
}

// Base 0 lets the prefix choose the radix: "512" and "0x200" both give 512, and "010" gives 8. On
// failure value keeps what it held, so callers preset it to 0.
bool ParseOffset(const char* text, std::uint64_t& value) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  // The whole text must be consumed, so "12k" is refused. The minus is tested apart because
  // strtoull accepts it and wraps the number: "-1" would become 2^64-1.
  if (*end != '\0' || text[0] == '-') {
    return false;
  }
  value = v;
  return true;
}

// Writes a record's short string of any capacity N as one member. The text is converted here
// because JsonWriter passes bytes from 0x80 up through unchanged and so needs UTF-8.
template <std::size_t N>
void Text(JsonWriter& json, const char* key, const TShortString<N>& s) {
  json.Key(key);
  json.String(GbkToUtf8(s.View()));
}

// An absent text is written as null and a present but empty one as "", so a reader of the JSON can
// tell them apart.
void OptionalText(JsonWriter& json, const char* key, const std::optional<std::string>& text) {
  json.Key(key);
  if (text) {
    json.String(GbkToUtf8(*text));
  } else {
    json.Null();
  }
}

// Writes the flags as an array of the names that FlagNames finds for the value in the table.
void Flags(JsonWriter& json, const char* key, std::uint32_t value, const TFlagName* table,
           std::size_t count) {
  json.Key(key);
  json.StringArray(FlagNames(value, table, count));
}

// Takes the table's length from its array type, so a table can gain entries without a change at
// the calls.
template <std::size_t N>
void Flags(JsonWriter& json, const char* key, std::uint32_t value, const TFlagName (&table)[N]) {
  Flags(json, key, value, table, N);
}

// An enumeration by name, or its number when it has none.
void Enum(JsonWriter& json, const char* key, std::uint8_t value, const char* name) {
  json.Key(key);
  if (name) {
    json.String(name);
  } else {
    json.Number(value);
  }
}

// For numbers that fit in a signed 64-bit integer. SourceTime and TotalFileBytes go through
// UNumber instead, so a set top bit does not turn them negative.
void Num(JsonWriter& json, const char* key, std::int64_t value) {
  json.Key(key);
  json.Number(value);
}

// The first members of every inspect document: which layout of the JSON
// this is (docs/inspect.md), and what was inspected.
constexpr const char kInspectFormat[] = "qzsetup-inspect/1";

// Must come straight after BeginObject, so that these two members stay the first of the document.
void Identify(JsonWriter& json, const char* kind) {
  json.Key("format");
  json.String(kInspectFormat);
  json.Key("kind");
  json.String(kind);
}

// The registry root's usual short name, or null for another number.
void RootKeyName(JsonWriter& json, std::uint32_t root) {
  static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", nullptr, "HKCC", "HKDD"};
  json.Key("RootKeyName");
  // Roots count up from 0x80000000: 0x80000002 is index 2, HKLM. The tests rely on their order:
  // the first keeps the subtraction from wrapping, the second keeps the index inside the table,
  // and the third catches the gap at index 4, which is written as null.
  if (root >= 0x80000000u && root - 0x80000000u < 7 && kNames[root - 0x80000000u] != nullptr) {
    json.String(kNames[root - 0x80000000u]);
  } else {
    json.Null();
  }
}

// Writes only the object itself, so the caller must have written its key first. The item counts
// are those the header states, not the sizes of the lists that follow.
void WriteHeader(JsonWriter& json, const TInfoHeader& h) {
  json.BeginObject();
  Text(json, "ProductName", h.ProductName);
  Text(json, "ProductNameWithVersion", h.ProductNameWithVersion);
  Text(json, "FooterText", h.FooterText);
  Text(json, "TargetFolderName", h.TargetFolderName);
  Text(json, "ProgramGroupName", h.ProgramGroupName);
  Text(json, "UninstallIconCaption", h.UninstallIconCaption);
  Num(json, "DirItemCount", h.DirItemCount);
  Num(json, "FileItemCount", h.FileItemCount);
  Num(json, "IconItemCount", h.IconItemCount);
  Num(json, "IniItemCount", h.IniItemCount);
  Num(json, "RegItemCount", h.RegItemCount);
  Num(json, "UninstallDeleteItemCount", h.UninstallDeleteItemCount);
  Num(json, "RunItemCount", h.RunItemCount);
  Num(json, "LicenseTextSize", h.LicenseTextSize);
  Num(json, "InfoBeforeTextSize", h.InfoBeforeTextSize);
  Num(json, "InfoAfterTextSize", h.InfoAfterTextSize);
  Num(json, "MinWinMajor", h.MinWinMajor);
  Num(json, "MinWinMinor", h.MinWinMinor);
  Num(json, "MinNTMajor", h.MinNTMajor);
  Num(json, "MinNTMinor", h.MinNTMinor);
  Num(json, "BackgroundColor", h.BackgroundColor);
  Flags(json, "Options", h.Options, kHeaderOptionNames);
  json.EndObject();
}

// Writes the setup information; returns the damage found in the records
// themselves (empty when none).
std::string WriteSetupInfo(JsonWriter& json, const TSetupInfo& info) {
  // Damage inside a record does not stop the writing. The document is completed, and the caller
  // reports this text afterwards.
  std::string damage;
  json.BeginObject();
  Identify(json, "setup");
  json.Key("header");
  WriteHeader(json, info.Header);
  OptionalText(json, "LicenseText", info.LicenseText);
  OptionalText(json, "InfoBeforeText", info.InfoBeforeText);
  OptionalText(json, "InfoAfterText", info.InfoAfterText);

  json.Key("DirItems");
  json.BeginArray();
  for (const TDirItem& d : info.DirItems) {
    json.BeginObject();
    Text(json, "Path", d.Path);
    Flags(json, "DirFlags", d.DirFlags, kDirFlagNames);
    json.EndObject();
  }
  json.EndArray();

  json.Key("FileItems");
  json.BeginArray();
  for (const TFileItem& f : info.FileItems) {
    json.BeginObject();
    Text(json, "DestPath", f.DestPath);
    json.Key("SourceTime");
    json.UNumber(f.SourceTime.Value());
    Num(json, "VersionMS", f.VersionMS);
    Num(json, "VersionLS", f.VersionLS);
    Num(json, "UnpackedSize", f.UnpackedSize);
    Num(json, "StoredSize", f.StoredSize);
    Num(json, "Checksum", f.Checksum);
    Enum(json, "ReplaceMode", f.ReplaceMode, ReplaceModeName(f.ReplaceMode));
    Flags(json, "FileFlags", f.FileFlags, kFileFlagNames);
    Flags(json, "VersionFlags", f.VersionFlags, kVersionFlagNames);
    json.EndObject();
  }
  json.EndArray();

  json.Key("FileDataItems");
  json.BeginArray();
  for (const TFileDataItem& d : info.FileDataItems) {
    json.BeginObject();
    Num(json, "FirstDisk", d.FirstDisk);
    Num(json, "LastDisk", d.LastDisk);
    Num(json, "DataOffset", d.DataOffset);
    json.EndObject();
  }
  json.EndArray();

  json.Key("IconItems");
  json.BeginArray();
  for (const TIconItem& i : info.IconItems) {
    json.BeginObject();
    Text(json, "LinkName", i.LinkName);
    Text(json, "TargetPath", i.TargetPath);
    Text(json, "Arguments", i.Arguments);
    Text(json, "StartDir", i.StartDir);
    Text(json, "IconPath", i.IconPath);
    Num(json, "IconNumber", i.IconNumber);
    json.EndObject();
  }
  json.EndArray();

  json.Key("IniItems");
  json.BeginArray();
  for (const TIniItem& i : info.IniItems) {
    json.BeginObject();
    Text(json, "IniFile", i.IniFile);
    Text(json, "Section", i.Section);
    Text(json, "KeyName", i.KeyName);
    Text(json, "KeyValue", i.KeyValue);
    Flags(json, "IniFlags", i.IniFlags, kIniFlagNames);
    json.EndObject();
  }
  json.EndArray();

  json.Key("RegItems");
  json.BeginArray();
  // Counts by index rather than by element, because the damage message names the record by its
  // number.
  for (std::size_t n = 0; n < info.RegItems.size(); ++n) {
    const TRegItem& r = info.RegItems[n];
    json.BeginObject();
    Num(json, "RootKey", r.RootKey);
    RootKeyName(json, r.RootKey);
    json.Key("SubKey");
    json.String(GbkToUtf8(r.SubKey.View()));
    json.Key("ValueName");
    json.String(GbkToUtf8(r.ValueName.View()));
    json.Key("ValueData");
    // ValueKind decides the JSON type of ValueData: a string for both text kinds, a number, an
    // array of byte values for binary data, and null for other kinds.
    switch (r.ValueKind) {
      case vkString:
      case vkExpandString:
        json.String(GbkToUtf8(r.ValueString()));
        break;
      case vkNumber:
        json.Number(r.ValueNumber());
        break;
      case vkBinary:
        // Without a result the record's length, ValueData[0], claims more bytes than the record
        // can hold, so there is nothing sound to print.
        if (const auto data = r.ValueBinary()) {
          json.BeginArray();
          for (const char c : *data) {
            // Goes through unsigned char, so that byte 0xFF is written as 255 and not as -1 where
            // char is signed.
            json.Number(static_cast<unsigned char>(c));
          }
          json.EndArray();
        } else {
          // The key ValueData is already written, so a value has to follow even here; otherwise
          // the next key would land in its place.
          json.Null();
          damage = "RegItems[" + std::to_string(n) + "]: the binary value claims " +
                   std::to_string(r.ValueData[0]) + " bytes, more than the record's " +
                   std::to_string(kMaxRegBinaryLength);
        }
        break;
      default:
        // A kind not handled above still shows in the member ValueKind below, where Enum falls
        // back to the number if it has no name.
        json.Null();
    }
    Enum(json, "ValueKind", r.ValueKind, ValueKindName(r.ValueKind));
    Flags(json, "RegFlags", r.RegFlags, kRegFlagNames);
    json.EndObject();
  }
  json.EndArray();

  json.Key("UninstallDeleteItems");
  json.BeginArray();
  for (const TUninstallDeleteItem& d : info.UninstallDeleteItems) {
    json.BeginObject();
    Text(json, "DeletePath", d.DeletePath);
    json.EndObject();
  }
  json.EndArray();

  json.Key("RunItems");
  json.BeginArray();
  for (const TRunItem& r : info.RunItems) {
    json.BeginObject();
    Text(json, "ExePath", r.ExePath);
    Text(json, "Arguments", r.Arguments);
    Flags(json, "RunFlags", r.RunFlags, kRunFlagNames);
    json.EndObject();
  }
  json.EndArray();

  json.Key("TotalFileBytes");
  json.UNumber(info.TotalFileBytes);
  json.EndObject();
  return damage;
}

// Loads the setup information at `offset` of `path`; on failure reports
// the file, the offset of the block and what is wrong, and returns false.
bool LoadSetup(const std::string& path, std::uint64_t offset, TSetupInfo& info) {
  // Both live outside the try block so that the handler can read them. Until LoadSetupInfo first
  // calls back, a failure is reported at the given offset as "signature"; this includes a file
  // that cannot be opened.
  std::uint64_t blockOffset = offset;
  std::string part = "signature";
  try {
    StdFile file(path, StdFile::Mode::kRead);
    // Catches only an offset beyond the end. One equal to the size goes on to LoadSetupInfo with
    // no bytes left to read.
    if (offset > file.Size()) {
      Report(path + ": offset " + std::to_string(offset) + ": behind the end of the file");
      return false;
    }
    file.Seek(offset);
    // The callback notes position and name as the loader moves from block to block, so the handler
    // names the last block announced. A negative index means a block without a number; index 3
    // adds "[3]" to the name.
    info = LoadSetupInfo(file, [&](const char* name, std::int32_t index) {
      blockOffset = file.Position();
      part = name;
      if (index >= 0) {
        part += "[" + std::to_string(index) + "]";
      }
    });
    return true;
  } catch (const std::exception& e) {
    Report(path + ": offset " + std::to_string(blockOffset) + " (" + part + "): " + MessageOf(e));
    return false;
  }
}

// If loading fails, stdout stays empty. If only a record is damaged, the full JSON is printed
// first, then the message on stderr, and the status is still 1.
int InspectSetup(const std::string& path, std::uint64_t offset) {
  TSetupInfo info;
  if (!LoadSetup(path, offset, info)) {
    return kDamaged;
  }
  JsonWriter json;
  const std::string damage = WriteSetupInfo(json, info);
  std::fputs(json.Text().c_str(), stdout);
  if (!damage.empty()) {
    Report(path + ": " + damage);
    return kDamaged;
  }
  return kValid;
}

// Disk files SETUP.n in a directory or in its sibling DISKn directories.
class DirectoryDisks : public TDiskOpener {
 public:
  explicit DirectoryDisks(std::string dir) : dir_(std::move(dir)) {}
  // For disk 2 this tries DIR/SETUP.2 first and then DIR/../DISK2/SETUP.2, so a file in the
  // directory itself wins over one in a sibling folder. The caller owns the returned source.
  std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) override {
    const std::string name = "SETUP." + std::to_string(disk);
    const std::string candidates[] = {
        dir_ + "/" + name,
        dir_ + "/../DISK" + std::to_string(disk) + "/" + name,
    };
    for (const std::string& candidate : candidates) {
      // A trial open, closed again at once: a candidate that cannot be opened leads on to the next
      // one, and the exception comes only after both have failed.
      if (std::FILE* probe = std::fopen(candidate.c_str(), "rb")) {
        std::fclose(probe);
        return std::make_unique<StdFile>(candidate, StdFile::Mode::kRead);
      }
    }
    throw EInOutError("disk file " + name + " not found in " + dir_ + " nor in ../DISK" +
                      std::to_string(disk));
  }

 private:
  std::string dir_;
};

// Checks each file by copying its data from the source into a sink whose content is not used; a
// file is valid when CopyFileData does not throw. infoPath is where the setup information is read,
// while where names the disks in the messages. For a single setup file both are the same path.
int InspectDisks(const std::string& infoPath, std::uint64_t infoOffset,
                 const TFileDataSource& source, const std::string& where) {
  TSetupInfo info;
  if (!LoadSetup(infoPath, infoOffset, info)) {
    return kDamaged;
  }
  // One slot per file, where an empty string means valid. The second loop finds a file's result
  // again by its index.
  std::vector<std::string> errors(info.FileItems.size());
  bool valid = true;
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    try {
      CountingSink sink;
      // The two lists run in parallel: entry i of FileDataItems tells where the data of
      // FileItems[i] lies. The loop is bounded by FileItems alone, so FileDataItems must be at
      // least as long.
      CopyFileData(source, info.FileItems[i], info.FileDataItems[i], sink);
    } catch (const std::exception& e) {
      // A damaged file is noted and the loop goes on, so one run shows the state of each file,
      // both on stderr and in the JSON.
      errors[i] = MessageOf(e);
      valid = false;
      Report(where + ": file " + std::to_string(i) + " (" +
             GbkToUtf8(info.FileItems[i].DestPath.View()) + "): " + errors[i]);
    }
  }
  // Written only after all files are checked, because the overall "valid" stands before the list
  // in the document.
  JsonWriter json;
  json.BeginObject();
  Identify(json, "disks");
  json.Key("valid");
  json.Bool(valid);
  json.Key("files");
  json.BeginArray();
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    json.BeginObject();
    Num(json, "index", static_cast<std::int64_t>(i));
    Text(json, "DestPath", info.FileItems[i].DestPath);
    json.Key("valid");
    json.Bool(errors[i].empty());
    if (!errors[i].empty()) {
      json.Key("error");
      json.String(errors[i]);
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
  return valid ? kValid : kDamaged;
}

// A record's raw data is not written, only its length and the texts that Texts() draws from it.
// The kind appears by name, or as a number when it has none.
void WriteLog(JsonWriter& json, const TUndoLogFile& log) {
  json.BeginObject();
  Identify(json, "log");
  json.Key("AppTitle");
  json.String(GbkToUtf8(log.AppTitle));
  json.Key("AdminInstall");
  json.Bool(log.AdminInstall);
  Num(json, "RecordCount", static_cast<std::int64_t>(log.Records.size()));
  json.Key("records");
  json.BeginArray();
  for (const TUndoRecord& r : log.Records) {
    json.BeginObject();
    Enum(json, "Kind", r.Kind, UndoKindName(r.Kind));
    Num(json, "Param", r.Param);
    Num(json, "DataLength", static_cast<std::int64_t>(r.Data.size()));
    json.Key("Texts");
    json.BeginArray();
    for (const std::string& t : r.Texts()) {
      json.String(GbkToUtf8(t));
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

int InspectLog(const std::string& path) {
  try {
    StdFile file(path, StdFile::Mode::kRead);
    // The log is read completely before anything is printed, so a damaged one leaves stdout empty
    // and gives just the message on stderr.
    const TUndoLogFile log = ReadUndoLog(file);
    JsonWriter json;
    WriteLog(json, log);
    std::fputs(json.Text().c_str(), stdout);
    return kValid;
  } catch (const std::exception& e) {
    Report(path + ": " + MessageOf(e));
    return kDamaged;
  }
}

// Accepts a decimal number within min..max, both limits included. Unlike ParseOffset it takes no
// hexadecimal: "0x10" stops at the x and is refused. On failure value is left unchanged.
bool ParseSigned(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < min || v > max) {
    return false;
  }
  value = v;
  return true;
}

// Asks about stderr because the progress is written there; redirecting stdout does not turn the
// bar off.
bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// "1.5 MiB"; plain bytes below 1 KiB.
std::string ShortSize(std::uint64_t bytes) {
  // unit counts the divisions by 1024, starting at -1 for plain bytes. 1572864 becomes 1536, then
  // 1.5 with unit 1, hence "1.5 MiB". The loop stops at TiB, so still larger sizes are shown as a
  // high number of TiB.
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  if (unit < 0) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

// "1.5 MiB (1,572,864 bytes)".
std::string HumanSize(std::uint64_t bytes) {
  // ShortSize already gives the exact count here, so a second figure in brackets would only repeat
  // it.
  if (bytes < 1024) {
    return ShortSize(bytes);
  }
  std::string digits = std::to_string(bytes);
  // Works from the right, so an inserted comma does not shift the places still to come. "1572864"
  // has 7 digits: a comma goes in at 4, then at 1, giving "1,572,864". The test i > 3 prevents a
  // leading comma, as with the six digits of "123456".
  for (std::size_t i = digits.size(); i > 3; i -= 3) {
    digits.insert(i - 3, ",");
  }
  return ShortSize(bytes) + " (" + digits + " bytes)";
}

// Progress of a long build: a bar on a terminal, a line per tenth
// otherwise.  Short builds are quiet.
class ProgressDisplay {
 public:
  ProgressDisplay() : terminal_(StderrIsTerminal()) {}
  // The bar is drawn without a line feed. This one ends its line, so that the summary or an error
  // message starts on a fresh one.
  ~ProgressDisplay() {
    if (shown_ && terminal_) {
      std::fputs("\n", stderr);
    }
  }
  // Not copyable, since a copy would add a second final line feed and keep its own count of what
  // was shown.
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Update(std::uint64_t done, std::uint64_t total) {
    // Totals under 1 MiB show nothing. The limit also means that total is not zero in the division
    // below.
    constexpr std::uint64_t kLong = 1u << 20;
    if (total < kLong) {
      return;
    }
    // Reports come from reading and from finished files; never go back.
    if (done < shownBytes_ || done > total) {
      return;
    }
    // From here done is at most total, so percent lies in 0..100. An equal value passes the test
    // above and draws the same state again.
    shownBytes_ = done;
    const int percent = static_cast<int>(done * 100 / total);
    if (terminal_) {
      constexpr int kWidth = 40;
      // At 37 percent this is 37 * 40 / 100 = 14, so 14 marks and 26 dots. As percent is at most
      // 100, the number of dots cannot go below zero.
      const int filled = percent * kWidth / 100;
      // Blanks at the end wipe a longer text of the previous update.
      std::fprintf(stderr, "\r[%s%s] %3d%% %s of %s read   ", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), percent, ShortSize(done).c_str(),
                   ShortSize(total).c_str());
      std::fflush(stderr);
      shown_ = true;
    } else if (percent / 10 > lastTenth_) {
      // Integer division puts 30 to 39 percent into tenth 3, and each tenth prints at most one
      // line. A jump from 9 to 34 percent prints a single line, and the next one comes at 40 or
      // above. Below 10 percent nothing is printed.
      lastTenth_ = percent / 10;
      std::fprintf(stderr, "qzsetup: compressed %d%% (%s of %s read)\n", percent,
                   ShortSize(done).c_str(), ShortSize(total).c_str());
    }
  }

 private:
  bool terminal_;
  bool shown_ = false;
  int lastTenth_ = 0;
  std::uint64_t shownBytes_ = 0;
};

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Set by SIGINT and SIGTERM: the build stops and removes what it wrote.
std::atomic<bool> g_stop{false};
// The handler may write only such simple types; volatile keeps the compiler from caching the
// value. 0 means that no signal has come.
volatile std::sig_atomic_t g_signal = 0;

// Does no more than two stores, as printing or allocating is not allowed in a signal handler. The
// number goes first, so that it is already there when the flag makes the build stop.
extern "C" void OnStopSignal(int number) {
  g_signal = number;
  g_stop.store(true);
}

// The options of `build`.  Every option may be given once.
int ParseBuildOptions(const std::vector<std::string>& args, TBuildOptions& options) {
  std::vector<std::string> seen;
  // args[0] is the command "build" itself. SplitValues has already separated "--name=value", so an
  // option's value is found in the next argument.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.Manifest.empty()) {
        return UsageError("build: unexpected argument " + arg + " (the manifest is " +
                          options.Manifest + ")");
      }
      options.Manifest = arg;
      continue;
    }
    // Both spellings share one name, so "-o A --output B" counts as given twice. The messages use
    // arg, the spelling that was typed.
    const std::string name = arg == "--output" ? "-o" : arg;
    // A new option needs an entry here and a branch in the chain below. With only the entry, its
    // value would be taken and then dropped.
    static const char* const kOptions[] = {
        "-o",        "--setup-exe",        "--uninstaller", "--disk-size",   "--level",
        "--threads", "--time-zone-offset", "--memory",      "--single-file", "--loader"};
    bool known = false;
    for (const char* option : kOptions) {
      known = known || name == option;
    }
    if (!known) {
      return UsageError("build: unknown option " + arg);
    }
    for (const std::string& before : seen) {
      if (before == name) {
        return UsageError("build: " + arg + " is given twice");
      }
    }
    seen.push_back(name);
    if (i + 1 >= args.size()) {
      return UsageError("build: " + arg + " needs a value");
    }
    // Takes the next argument whatever it looks like, so that "--time-zone-offset -60" works. The
    // increment keeps the loop from reading the value again as an option or as the manifest.
    const std::string& value = args[++i];
    std::int64_t number = 0;
    if (name == "-o") {
      if (value.empty()) {
        return UsageError("build: " + arg + ": the output directory is empty");
      }
      options.OutDir = value;
    } else if (name == "--setup-exe") {
      // Sets the optional even when the value is empty, and BuildCommand then no longer looks at
      // the environment variable. The same holds for --uninstaller and --loader.
      options.SetupExe = value;
    } else if (name == "--uninstaller") {
      options.Uninstaller = value;
    } else if (name == "--single-file") {
      options.SingleFile = value;
    } else if (name == "--loader") {
      options.Loader = value;
    } else if (name == "--disk-size") {
      // 0 keeps the default of one data disk.
      if (!ParseSigned(value, 0, 0x7FFFFFFFll, number) || (number > 0 && number < 17)) {
        return UsageError("--disk-size: " + value + " is not a size in bytes 17..2147483647");
      }
      // The test above lets through 0 and 17..2147483647, so the cast loses nothing; 1 to 16 are
      // refused.
      options.DiskSize = static_cast<std::uint32_t>(number);
    } else if (name == "--level") {
      if (!ParseSigned(value, 0, kMaxLevel, number)) {
        return UsageError("--level: " + value + " is not a compression level 0.." +
                          std::to_string(kMaxLevel));
      }
      options.Level = static_cast<int>(number);
    } else if (name == "--threads") {
      if (!ParseSigned(value, 1, 1024, number)) {
        return UsageError("--threads: " + value + " is not a number of threads 1..1024");
      }
      options.Threads = static_cast<unsigned>(number);
    } else if (name == "--memory") {
      // The budget's lower limit is kept in bytes. Shifting it down to MiB lets the check and its
      // message use the same number.
      constexpr std::int64_t kMin = kMinMemoryBudget >> 20;
      if (!ParseSigned(value, kMin, 1 << 20, number)) {
        return UsageError("--memory: " + value + " is not a memory budget in MiB " +
                          std::to_string(kMin) + "..1048576");
      }
      // From MiB to bytes: 256 becomes 268435456. The largest value allowed, 1048576, gives 2^40,
      // which needs the 64-bit type.
      options.MemoryBudget = static_cast<std::uint64_t>(number) << 20;
    } else if (name == "--time-zone-offset") {
      if (!ParseSigned(value, -24 * 60, 24 * 60, number)) {
        return UsageError("--time-zone-offset: " + value + " is not minutes -1440..1440");
      }
      options.TimeZoneOffset = static_cast<std::int32_t>(number);
    }
  }
  // Checked only after the loop, because the manifest and the options may come in any order.
  if (options.Manifest.empty()) {
    return UsageError("build: the manifest is missing");
  }
  if (options.OutDir.empty()) {
    return UsageError("build: the output directory is missing (-o OUTDIR)");
  }
  return kValid;
}

// Called only after a successful build. The optional paths printed here must be set whenever the
// matching case applies; for a single file these are the loader and the setup program.
void PrintSummary(const TBuildOptions& options, const TBuildSummary& summary, double seconds) {
  std::printf("built %s: %s (%s) on %s in %.1f s\n", options.OutDir.c_str(),
              Count(summary.Files, "file", "files").c_str(),
              Count(summary.Pieces, "piece", "pieces").c_str(),
              Count(static_cast<std::uint64_t>(summary.Disks), "disk", "disks").c_str(), seconds);
  // Stored size against distinct size: 500 bytes stored from 2000 give 25.0. With no input the
  // ratio is set to 0, which avoids dividing by zero.
  const double ratio = summary.BytesIn == 0 ? 0.0
                                            : 100.0 * static_cast<double>(summary.BytesStored) /
                                                  static_cast<double>(summary.BytesIn);
  std::printf("  files:    %s\n", HumanSize(summary.BytesListed).c_str());
  std::printf("  read:     %s\n", HumanSize(summary.BytesRead).c_str());
  std::printf("  distinct: %s after de-duplication\n", HumanSize(summary.BytesIn).c_str());
  std::printf("  stored:   %s, %.1f%% of the distinct bytes\n",
              HumanSize(summary.BytesStored).c_str(), ratio);
  std::printf("  compressed with %s\n", summary.Compression.c_str());
  // The first case that fits is printed. A single setup file comes first, because the lines after
  // it speak of a separate SETUP.EXE in the output directory.
  if (options.SingleFile) {
    std::printf("single setup file %s/%s: loader %s, setup program %s\n", options.OutDir.c_str(),
                options.SingleFile->c_str(), options.Loader->c_str(), options.SetupExe->c_str());
  } else if (summary.SetupExeCopied) {
    std::printf("SETUP.EXE copied from %s\n", options.SetupExe->c_str());
  } else if (summary.StaleSetupExeRemoved) {
    std::printf(
        "SETUP.EXE not copied; the one of an earlier build was removed (name the setup program "
        "with --setup-exe or QZSETUP_SETUP_EXE)\n");
  } else {
    std::printf("SETUP.EXE not copied (name it with --setup-exe or QZSETUP_SETUP_EXE)\n");
  }
  // Nothing is printed when an uninstaller was named but not included, or when the setup has no
  // uninstall support and none was included.
  if (summary.UninstallerIncluded) {
    std::printf("DEDARU32.EXE included for {win} from %s\n", options.Uninstaller->c_str());
  } else if (summary.UninstallSupport && !options.Uninstaller) {
    std::printf(
        "DEDARU32.EXE not included (a setup with uninstall support needs it: name it with "
        "--uninstaller or QZSETUP_UNINSTALLER)\n");
  }
  if (summary.AppFilesInWindowsDir != 0) {
    std::printf(
        "warning: %s to {app}, but the options lack own_app_folder: {app} is then the Windows "
        "directory, so they are installed there, and setup ignores /DIR= (add own_app_folder "
        "and target_folder_name for a folder of the product's own)\n",
        Count(summary.AppFilesInWindowsDir, "file goes", "files go").c_str());
  }
}

// Settles the options, runs the build and turns its outcome into the exit status. Defaults are set
// first, then the command line is read, and the environment fills in only what is still unset.
int BuildCommand(const std::vector<std::string>& args) {
  TBuildOptions options;
  options.Threads = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number of processors is not known, but the build
  // needs at least one thread.
  if (options.Threads == 0) {
    options.Threads = 1;
  }
  if (const int status = ParseBuildOptions(args, options); status != kValid) {
    return status;
  }
  if (!options.SetupExe) {
    const char* fromEnv = std::getenv("QZSETUP_SETUP_EXE");
    // An empty variable counts as not set, so clearing it has the same effect as removing it.
    if (fromEnv != nullptr && *fromEnv != '\0') {
      options.SetupExe = fromEnv;
    }
  }
  if (!options.Uninstaller) {
    const char* fromEnv = std::getenv("QZSETUP_UNINSTALLER");
    if (fromEnv != nullptr && *fromEnv != '\0') {
      options.Uninstaller = fromEnv;
    }
  }
  // The loader is looked up only for a single setup file. If it is missing, the call ends as a
  // usage error before the build starts.
  if (options.SingleFile && !options.Loader) {
    const char* fromEnv = std::getenv("QZSETUP_LOADER");
    if (fromEnv == nullptr || *fromEnv == '\0') {
      return UsageError("--single-file: the loader is needed (--loader or QZSETUP_LOADER)");
    }
    options.Loader = fromEnv;
  }
  // Once the handlers are installed, SIGINT and SIGTERM no longer end the process; they only raise
  // g_stop. The build has to look at this flag to stop and clean up, so it is handed over before
  // the handlers are set.
  options.Cancel = &g_stop;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // A steady clock, so the time shown does not change when the system's clock is set during the
  // build.
  const auto started = std::chrono::steady_clock::now();
  TBuildSummary summary;
  try {
    // Lives inside the try block on purpose: its destructor runs before a handler does and ends
    // the bar's line ahead of the error message.
    ProgressDisplay display;
    // Holds display by reference, so it must not be called after this block. Update takes no lock,
    // so the calls have to come one at a time.
    const TBuildProgress progress = [&](std::uint64_t done, std::uint64_t total) {
      display.Update(done, total);
    };
    summary = options.SingleFile
                  ? BuildSingleFile(options, *options.SingleFile, *options.Loader, progress)
                  : Build(options, progress);
  } catch (const EBuildInterrupted&) {
    Report("interrupted (nothing was written)");
    // SIGINT is 2 and SIGTERM is 15 on the usual systems, giving 130 and 143. If no number was
    // recorded, the interruption counts as SIGINT.
    return 128 + (g_signal != 0 ? static_cast<int>(g_signal) : SIGINT);
  } catch (const EManifestError& e) {
    // The builder's texts are UTF-8 already.
    for (const std::string& message : e.Messages()) {
      Report(message);
    }
    // The exception keeps a list of messages and only a count of those beyond it. With 20 kept and
    // 5 dropped this prints "... and 5 more errors", and the total below says 25.
    if (e.Dropped() > 0) {
      Report("... and " + std::to_string(e.Dropped()) + " more error" +
             (e.Dropped() == 1 ? "" : "s"));
    }
    const std::size_t n = e.Messages().size() + e.Dropped();
    Report(n == 1 ? "1 error (nothing was written)"
                  : std::to_string(n) + " errors (nothing was written)");
    return kDamaged;
  } catch (const std::exception& e) {
    // Like the messages above, this text is printed without MessageOf; converting it from GBK
    // would garble UTF-8.
    Report(std::string(e.what()) + " (nothing was written)");
    return kDamaged;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  PrintSummary(options, summary, seconds);
  return kValid;
}

// "--name=value" as "--name" "value".
std::vector<std::string> SplitValues(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    // Only the first equals sign splits, so "--setup-exe=a=b" gives "--setup-exe" and "a=b".
    // "--level=" gives an empty value, which the number check then refuses.
    const std::size_t equals = arg.find('=');
    // Only long options are split, so a manifest path with an equals sign stays whole. equals > 2
    // asks for a name between the dashes and the sign; "--=x" is left as it is.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos && equals > 2) {
      out.push_back(arg.substr(0, equals));
      out.push_back(arg.substr(equals + 1));
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

int Run(const std::vector<std::string>& rawArgs) {
  const std::vector<std::string> args = SplitValues(rawArgs);
  // Help wins wherever it stands, even in a line that would otherwise be a usage error, so it is
  // looked for before the command is.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      return Help();
    }
  }
  // Counts only when it stands alone. With further arguments it reaches the test below and is
  // reported as an unknown command.
  if (args.size() == 1 && args[0] == "--version") {
    return Version();
  }
  if (!args.empty() && args[0] == "build") {
    return BuildCommand(args);
  }
  if (args.empty()) {
    return Usage();
  }
  if (args[0] != "inspect") {
    return UsageError("unknown command " + args[0] + " (build or inspect)");
  }
  // Runs before the arguments are counted, so a mistyped option is named in the message instead of
  // just bringing up the synopsis.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Negative numbers are values (refused as such later), not options.
    if (args[i].size() > 1 && args[i][0] == '-' &&
        !std::isdigit(static_cast<unsigned char>(args[i][1])) && args[i] != "--offset" &&
        args[i] != "--sl") {
      return UsageError("inspect: unknown option " + args[i]);
    }
  }
  // From here on args[1] and args[2] exist: the kind of thing to inspect and its path.
  if (args.size() < 3) {
    return Usage();
  }
  const std::string& what = args[1];
  const std::string& path = args[2];
  if (what == "setup") {
    std::uint64_t offset = 0;
    // Only two forms pass: three arguments, which leave the offset at 0, or five with --offset in
    // fourth place. An --offset without its number makes four and ends in the synopsis.
    if (args.size() == 5 && args[3] == "--offset") {
      if (!ParseOffset(args[4].c_str(), offset)) {
        return Usage();
      }
    } else if (args.size() != 3) {
      return Usage();
    }
    return InspectSetup(path, offset);
  }
  if (what == "disks") {
    if (args.size() == 3) {
      // source works on disks, so disks is declared first and is destroyed last.
      DirectoryDisks disks(path);
      TFileDataSource source(disks);
      return InspectDisks(path + "/SETUP.0", 0, source, path);
    }
    std::uint64_t infoOffset = 0;
    std::uint64_t dataOffset = 0;
    // The count is tested first because the tests after it read args[3] to args[5]. "inspect disks
    // FILE --sl I D" makes exactly six.
    if (args.size() != 6 || args[3] != "--sl" || !ParseOffset(args[4].c_str(), infoOffset) ||
        !ParseOffset(args[5].c_str(), dataOffset)) {
      return Usage();
    }
    try {
      // This handle serves the file data only. InspectDisks opens the same path again for the
      // setup information, so the two reads do not disturb each other's position.
      StdFile file(path, StdFile::Mode::kRead);
      TFileDataSource source(file, dataOffset);
      return InspectDisks(path, infoOffset, source, path);
    } catch (const std::exception& e) {
      // Reached when the file cannot be opened or the source cannot be set up. Damage in the setup
      // information or in a single file's data is reported inside InspectDisks.
      Report(path + ": " + MessageOf(e));
      return kDamaged;
    }
  }
  if (what == "single" && args.size() == 3) {
    return InspectSingleFile(path);
  }
  if (what == "log" && args.size() == 3) {
    return InspectLog(path);
  }
  // The end for an unknown kind, and for "single" or "log" with extra arguments.
  return Usage();
}

}  // namespace
}  // namespace qz::tool

int main(int argc, char** argv) {
  try {
    // Leaves out argv[0], so args[0] is the command throughout Run.
    return qz::tool::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    // The last stop for exceptions not handled further in, such as a failed allocation: they
    // become a message and status 1 instead of ending the program abnormally.
    std::fprintf(stderr, "qzsetup: %s\n", e.what());
    return 1;
  }
}
