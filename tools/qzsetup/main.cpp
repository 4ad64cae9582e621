// qzsetup: the portable tool of the setup system.
//
//   qzsetup inspect setup PATH [--offset N]
//   qzsetup inspect disks DIR
//   qzsetup inspect disks FILE --sl INFO_OFFSET DATA_OFFSET
//   qzsetup inspect log PATH
//   qzsetup build MANIFEST -o OUTDIR [--setup-exe PATH] [--uninstaller PATH] [--disk-size BYTES]
//                 [--level 0..12] [--threads N] [--memory MIB] [--time-zone-offset MINUTES]
//   qzsetup --version
//
// inspect writes JSON on stdout.  Exit status 0 when everything is valid, 1
// on damage (with a message on stderr naming the file, the offset and what
// is wrong), 2 on a usage error.  build writes a summary on stdout; exit
// status 1 when the build failed (nothing is written then), 2 on a usage
// error.
#include <cerrno>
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

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qz::tool {
namespace {

constexpr int kValid = 0;
constexpr int kDamaged = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "usage: qzsetup inspect setup PATH [--offset N]\n"
      "       qzsetup inspect disks DIR\n"
      "       qzsetup inspect disks FILE --sl INFO_OFFSET DATA_OFFSET\n"
      "       qzsetup inspect log PATH\n"
      "       qzsetup build MANIFEST -o OUTDIR [--setup-exe PATH] [--uninstaller PATH]\n"
      "                     [--disk-size BYTES] [--level 0..12] [--threads N]\n"
      "                     [--memory MIB] [--time-zone-offset MINUTES]\n"
      "       qzsetup --version\n"
      "         (the setup program is copied as SETUP.EXE from --setup-exe or from\n"
      "          the environment variable QZSETUP_SETUP_EXE; a setup with uninstall\n"
      "          support installs DEDARU32.EXE from --uninstaller or QZSETUP_UNINSTALLER)\n",
      stderr);
  return kUsage;
}

// The message of an exception of the core, whose texts are GBK.
std::string MessageOf(const std::exception& e) {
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

bool ParseOffset(const char* text, std::uint64_t& value) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (*end != '\0' || text[0] == '-') {
    return false;
  }
  value = v;
  return true;
}

template <std::size_t N>
void Text(JsonWriter& json, const char* key, const TShortString<N>& s) {
  json.Key(key);
  json.String(GbkToUtf8(s.View()));
}

void OptionalText(JsonWriter& json, const char* key, const std::optional<std::string>& text) {
  json.Key(key);
  if (text) {
    json.String(GbkToUtf8(*text));
  } else {
    json.Null();
  }
}

void Flags(JsonWriter& json, const char* key, std::uint32_t value, const TFlagName* table,
           std::size_t count) {
  json.Key(key);
  json.StringArray(FlagNames(value, table, count));
}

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

void Num(JsonWriter& json, const char* key, std::int64_t value) {
  json.Key(key);
  json.Number(value);
}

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
  std::string damage;
  json.BeginObject();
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
  for (std::size_t n = 0; n < info.RegItems.size(); ++n) {
    const TRegItem& r = info.RegItems[n];
    json.BeginObject();
    Num(json, "RootKey", r.RootKey);
    json.Key("SubKey");
    json.String(GbkToUtf8(r.SubKey.View()));
    json.Key("ValueName");
    json.String(GbkToUtf8(r.ValueName.View()));
    json.Key("ValueData");
    switch (r.ValueKind) {
      case vkString:
      case vkExpandString:
        json.String(GbkToUtf8(r.ValueString()));
        break;
      case vkNumber:
        json.Number(r.ValueNumber());
        break;
      case vkBinary:
        if (const auto data = r.ValueBinary()) {
          json.BeginArray();
          for (const char c : *data) {
            json.Number(static_cast<unsigned char>(c));
          }
          json.EndArray();
        } else {
          json.Null();
          damage = "RegItems[" + std::to_string(n) + "]: the binary value claims " +
                   std::to_string(r.ValueData[0]) + " bytes, more than the record's " +
                   std::to_string(kMaxRegBinaryLength);
        }
        break;
      default:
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
  std::uint64_t blockOffset = offset;
  std::string part = "signature";
  try {
    StdFile file(path, StdFile::Mode::kRead);
    if (offset > file.Size()) {
      Report(path + ": offset " + std::to_string(offset) + ": behind the end of the file");
      return false;
    }
    file.Seek(offset);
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
  std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) override {
    const std::string name = "SETUP." + std::to_string(disk);
    const std::string candidates[] = {
        dir_ + "/" + name,
        dir_ + "/../DISK" + std::to_string(disk) + "/" + name,
    };
    for (const std::string& candidate : candidates) {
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

// Counts the output instead of keeping it.
class NullSink : public ByteSink {
 public:
  void Write(const void*, std::size_t count) override { size_ += count; }
  void Seek(std::uint64_t offset) override { size_ = offset; }
  std::uint64_t Position() override { return size_; }

 private:
  std::uint64_t size_ = 0;
};

int InspectDisks(const std::string& infoPath, std::uint64_t infoOffset,
                 const TFileDataSource& source, const std::string& where) {
  TSetupInfo info;
  if (!LoadSetup(infoPath, infoOffset, info)) {
    return kDamaged;
  }
  std::vector<std::string> errors(info.FileItems.size());
  bool valid = true;
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    try {
      NullSink sink;
      CopyFileData(source, info.FileItems[i], info.FileDataItems[i], sink);
    } catch (const std::exception& e) {
      errors[i] = MessageOf(e);
      valid = false;
      Report(where + ": file " + std::to_string(i) + " (" +
             GbkToUtf8(info.FileItems[i].DestPath.View()) + "): " + errors[i]);
    }
  }
  JsonWriter json;
  json.BeginObject();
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

void WriteLog(JsonWriter& json, const TUndoLogFile& log) {
  json.BeginObject();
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

bool ParseSigned(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < min || v > max) {
    return false;
  }
  value = v;
  return true;
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// Progress of a long build: a bar on a terminal, a line per tenth
// otherwise.  Short builds are quiet.
class ProgressDisplay {
 public:
  ProgressDisplay() : terminal_(StderrIsTerminal()) {}
  ~ProgressDisplay() {
    if (shown_ && terminal_) {
      std::fputs("\n", stderr);
    }
  }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Update(std::uint64_t done, std::uint64_t total) {
    constexpr std::uint64_t kLong = 1u << 20;
    if (total < kLong) {
      return;
    }
    // Reports come from reading and from finished files; never go back.
    if (done < shownBytes_ || done > total) {
      return;
    }
    shownBytes_ = done;
    const int percent = static_cast<int>(done * 100 / total);
    if (terminal_) {
      constexpr int kWidth = 40;
      const int filled = percent * kWidth / 100;
      std::fprintf(stderr, "\r[%s%s] %3d%% %llu/%llu KB", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), percent,
                   static_cast<unsigned long long>(done / 1024),
                   static_cast<unsigned long long>(total / 1024));
      std::fflush(stderr);
      shown_ = true;
    } else if (percent / 10 > lastTenth_) {
      lastTenth_ = percent / 10;
      std::fprintf(stderr, "qzsetup: compressed %d%% (%llu of %llu KB)\n", percent,
                   static_cast<unsigned long long>(done / 1024),
                   static_cast<unsigned long long>(total / 1024));
    }
  }

 private:
  bool terminal_;
  bool shown_ = false;
  int lastTenth_ = 0;
  std::uint64_t shownBytes_ = 0;
};

int BuildCommand(const std::vector<std::string>& args) {
  TBuildOptions options;
  options.Threads = std::thread::hardware_concurrency();
  if (options.Threads == 0) {
    options.Threads = 1;
  }
  bool haveOut = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    std::int64_t number = 0;
    if (arg == "-o" && hasValue) {
      options.OutDir = args[++i];
      haveOut = true;
    } else if (arg == "--setup-exe" && hasValue) {
      options.SetupExe = args[++i];
    } else if (arg == "--uninstaller" && hasValue) {
      options.Uninstaller = args[++i];
    } else if (arg == "--disk-size" && hasValue) {
      if (!ParseSigned(args[++i], 0, 0xFFFFFFFFll, number)) {
        Report("--disk-size: " + args[i] + " is not a size in bytes");
        return kUsage;
      }
      options.DiskSize = static_cast<std::uint32_t>(number);
    } else if (arg == "--level" && hasValue) {
      if (!ParseSigned(args[++i], 0, kMaxLevel, number)) {
        Report("--level: " + args[i] + " is not a compression level 0.." +
               std::to_string(kMaxLevel));
        return kUsage;
      }
      options.Level = static_cast<int>(number);
    } else if (arg == "--threads" && hasValue) {
      if (!ParseSigned(args[++i], 1, 1024, number)) {
        Report("--threads: " + args[i] + " is not a number of threads 1..1024");
        return kUsage;
      }
      options.Threads = static_cast<unsigned>(number);
    } else if (arg == "--memory" && hasValue) {
      constexpr std::int64_t kMin = kMinMemoryBudget >> 20;
      if (!ParseSigned(args[++i], kMin, 1 << 20, number)) {
        Report("--memory: " + args[i] + " is not a memory budget in MiB " + std::to_string(kMin) +
               "..1048576");
        return kUsage;
      }
      options.MemoryBudget = static_cast<std::uint64_t>(number) << 20;
    } else if (arg == "--time-zone-offset" && hasValue) {
      if (!ParseSigned(args[++i], -24 * 60, 24 * 60, number)) {
        Report("--time-zone-offset: " + args[i] + " is not minutes -1440..1440");
        return kUsage;
      }
      options.TimeZoneOffset = static_cast<std::int32_t>(number);
    } else if (options.Manifest.empty() && !arg.empty() && arg[0] != '-') {
      options.Manifest = arg;
    } else {
      return Usage();
    }
  }
  if (options.Manifest.empty() || !haveOut || options.OutDir.empty()) {
    return Usage();
  }
  if (!options.SetupExe) {
    const char* fromEnv = std::getenv("QZSETUP_SETUP_EXE");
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
  TBuildSummary summary;
  try {
    ProgressDisplay display;
    summary = Build(options,
                    [&](std::uint64_t done, std::uint64_t total) { display.Update(done, total); });
  } catch (const std::exception& e) {
    // The builder's texts are UTF-8 already.
    Report(std::string(e.what()) + " (nothing was written)");
    return kDamaged;
  }
  const double ratio = summary.BytesIn == 0 ? 0.0
                                            : 100.0 * static_cast<double>(summary.BytesStored) /
                                                  static_cast<double>(summary.BytesIn);
  std::printf(
      "built %s: %zu files (%zu pieces), %llu bytes in, %llu bytes stored (%.1f%%), "
      "%d disk%s\n",
      options.OutDir.c_str(), summary.Files, summary.Pieces,
      static_cast<unsigned long long>(summary.BytesIn),
      static_cast<unsigned long long>(summary.BytesStored), ratio, summary.Disks,
      summary.Disks == 1 ? "" : "s");
  std::printf("compressed with %s\n", summary.Compression.c_str());
  if (summary.SetupExeCopied) {
    std::printf("SETUP.EXE copied from %s\n", options.SetupExe->c_str());
  } else {
    std::printf("SETUP.EXE not copied (name it with --setup-exe or QZSETUP_SETUP_EXE)\n");
  }
  if (summary.UninstallerIncluded) {
    std::printf("DEDARU32.EXE included for {win} from %s\n", options.Uninstaller->c_str());
  } else if (summary.UninstallSupport && !options.Uninstaller) {
    std::printf(
        "DEDARU32.EXE not included (a setup with uninstall support needs it: name it with "
        "--uninstaller or QZSETUP_UNINSTALLER)\n");
  }
  return kValid;
}

int Version() {
  std::printf("qzsetup %s\ncompression: %s; large files in parts: %s\n", QZ_VERSION,
              BufferCompressorName().c_str(), PartCompressorName().c_str());
  return kValid;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--version") {
    return Version();
  }
  if (!args.empty() && args[0] == "build") {
    return BuildCommand(args);
  }
  if (args.size() < 3 || args[0] != "inspect") {
    return Usage();
  }
  const std::string& what = args[1];
  const std::string& path = args[2];
  if (what == "setup") {
    std::uint64_t offset = 0;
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
      DirectoryDisks disks(path);
      TFileDataSource source(disks);
      return InspectDisks(path + "/SETUP.0", 0, source, path);
    }
    std::uint64_t infoOffset = 0;
    std::uint64_t dataOffset = 0;
    if (args.size() != 6 || args[3] != "--sl" || !ParseOffset(args[4].c_str(), infoOffset) ||
        !ParseOffset(args[5].c_str(), dataOffset)) {
      return Usage();
    }
    try {
      StdFile file(path, StdFile::Mode::kRead);
      TFileDataSource source(file, dataOffset);
      return InspectDisks(path, infoOffset, source, path);
    } catch (const std::exception& e) {
      Report(path + ": " + MessageOf(e));
      return kDamaged;
    }
  }
  if (what == "log" && args.size() == 3) {
    return InspectLog(path);
  }
  return Usage();
}

}  // namespace
}  // namespace qz::tool

int main(int argc, char** argv) {
  try {
    return qz::tool::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qzsetup: %s\n", e.what());
    return 1;
  }
}
