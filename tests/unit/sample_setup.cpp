/*
 * Builds a sample setup and a sample uninstall log in memory for tests that need realistic input.
 * MemoryDisks stands in for a set of disks: the writer gets a sink for each disk, the sink stores
 * its bytes when it is destroyed, and OpenDisk then serves a copy of them. MakeSampleSetup sends
 * the sample files through the caller's writer and collects the matching records; the caller still
 * has to call Finish. Tests compare against the exact sizes, names and counts used here, so a
 * change here means a change there.
 */
#include "sample_setup.h"

#include "core/format/errors.h"

namespace qz::testing {
namespace {

// A sink that hands its bytes to the MemoryDisks entry when it is destroyed.
class DiskImageSink : public MemorySink {
 public:
  explicit DiskImageSink(std::string& target) : target_(target) {}
  // Until this runs the entry does not have the disk's bytes, so a disk can be read back only
  // after its sink is gone.
  ~DiskImageSink() override { target_ = Bytes(); }

 private:
  std::string& target_;
};

class OwningMemorySource : public SeekableSource {
 public:
  // Members are initialised in the order they are declared, so bytes_ must stay above source_.
  // Swapped, source_ would be built from a string that does not exist yet.
  explicit OwningMemorySource(std::string bytes) : bytes_(std::move(bytes)), source_(bytes_) {}
  std::size_t Read(void* buffer, std::size_t count) override { return source_.Read(buffer, count); }
  std::uint64_t Size() override { return source_.Size(); }
  void Seek(std::uint64_t offset) override { source_.Seek(offset); }
  std::uint64_t Position() override { return source_.Position(); }

 private:
  std::string bytes_;
  MemorySource source_;
};

// Deterministic bytes that compress only a little.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    // Unsigned arithmetic wraps at 32 bits, which makes the sequence the same on every platform
    // and with it the split over the disks.
    seed = seed * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after a short cycle.
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TFileItem FileItem(const char* dest, std::uint8_t flags) {
  auto item = ZeroRecord<TFileItem>();
  item.DestPath.Assign(dest);
  item.SourceTime.SetValue(0x01D2A3B4C5D6E7F8ull);
  item.VersionMS = 0x00010002;
  item.VersionLS = 0x00030004;
  item.ReplaceMode = rpKeepNewerQuietly;
  item.FileFlags = flags;
  item.VersionFlags = vfHasVersion | vfTimeOnTie;
  return item;
}

}  // namespace

std::unique_ptr<ByteSink> MemoryDisks::CreateDisk(std::int32_t disk) {
  // Indexing adds the entry at once, still empty. Creating the same disk again ends with the newer
  // bytes replacing the older ones.
  return std::make_unique<DiskImageSink>(files_[disk]);
}

std::unique_ptr<SeekableSource> MemoryDisks::OpenDisk(std::int32_t disk) {
  // A lookup by index would add an empty disk here instead of reporting that it is missing.
  const auto it = files_.find(disk);
  if (it == files_.end()) {
    throw EInOutError("No disk " + std::to_string(disk));
  }
  return std::make_unique<OwningMemorySource>(it->second);
}

std::vector<std::string> SampleFileContents() {
  return {
      "Read me first.\r\n", Noise(900, 7),  // spans three disks with a 400-byte limit
      std::string(5000, 'A'),               // compresses to a few bytes
      "",                                   // an empty file still has a zlib stream
  };
}

TSetupInfo MakeSampleSetup(TFileDataWriter& writer) {
  TSetupInfo info;
  auto& h = info.Header;
  h = ZeroRecord<TInfoHeader>();
  h.ProductName.Assign("示例程序");
  h.ProductNameWithVersion.Assign("示例程序 1.0");
  h.FooterText.Assign("Sample Ltd.");
  h.TargetFolderName.Assign("Sample");
  h.ProgramGroupName.Assign("示例");
  h.MinWinMajor = 4;
  h.MinNTMajor = 3;
  h.MinNTMinor = 51;
  h.BackgroundColor = 0x00800000;
  h.SetOption(hoUninstallSupport, true);
  h.SetOption(hoOwnAppFolder, true);
  h.SetOption(hoUninstallIconAlways, true);
  info.LicenseText = "许可协议\r\nLicence text.";
  info.InfoAfterText = "Done.";

  auto dir = ZeroRecord<TDirItem>();
  dir.Path.Assign("{app}\\Data");
  info.DirItems.push_back(dir);
  // The list holds a copy of the first item, so the record can be changed and added again; the
  // first keeps its path and its zero flags.
  dir.Path.Assign("{app}\\Temp");
  dir.DirFlags = dfRemoveAtExit | dfKeep;
  info.DirItems.push_back(dir);

  const char* const names[] = {"{app}\\README.TXT", "{app}\\SAMPLE.EXE", "{sys}\\SAMPLE.DLL",
                               "{app}\\EMPTY.DAT"};
  const std::uint8_t flags[] = {ffReadme, 0, ffRefCounted | ffSelfRegister | ffDeferIfBusy,
                                ffUninstallData};
  const auto contents = SampleFileContents();
  // The loop runs over the contents, while names and flags are read at the same index. A new
  // sample file needs an entry in all three, or the read goes past the end of the arrays.
  for (std::size_t i = 0; i < contents.size(); ++i) {
    TFileItem item = FileItem(names[i], flags[i]);
    MemorySource source(contents[i]);
    // AddFile comes before the item is stored because it completes the item: UnpackedSize is zero
    // until then, and both the stored copy and the total below need it.
    info.FileDataItems.push_back(writer.AddFile(source, item));
    info.FileItems.push_back(item);
    info.TotalFileBytes += item.UnpackedSize;
  }

  auto icon = ZeroRecord<TIconItem>();
  icon.LinkName.Assign("{group}\\示例程序");
  icon.TargetPath.Assign("{app}\\SAMPLE.EXE");
  icon.Arguments.Assign("/start");
  icon.StartDir.Assign("{app}");
  icon.IconPath.Assign("{app}\\SAMPLE.EXE");
  icon.IconNumber = 2;
  info.IconItems.push_back(icon);

  auto ini = ZeroRecord<TIniItem>();
  ini.Section.Assign("Sample");
  ini.KeyName.Assign("Path");
  ini.KeyValue.Assign("{app}");
  ini.IniFlags = ifRemoveKey;
  info.IniItems.push_back(ini);

  // One record is reused for all five items, so whatever is not set again carries over. RootKey
  // and SubKey are set once, and the last item also takes its zero RegFlags from the one before.
  auto reg = ZeroRecord<TRegItem>();
  reg.RootKey = 0x80000002u;
  reg.SubKey.Assign("Software\\Sample");
  reg.ValueKind = vkNone;
  reg.RegFlags = rgRemoveKeyTree;
  info.RegItems.push_back(reg);
  reg.ValueName.Assign("Path");
  reg.ValueKind = vkString;
  reg.SetValueString("{app}");
  reg.RegFlags = rgRemoveValue | rgKeepExisting;
  info.RegItems.push_back(reg);
  reg.ValueName.Assign("Runs");
  reg.ValueKind = vkNumber;
  reg.SetValueNumber(42);
  reg.RegFlags = rgClearDefault;
  info.RegItems.push_back(reg);
  reg.ValueName.Assign("Blob");
  reg.ValueKind = vkBinary;
  // The length is given because the third byte is zero and would end the text after two bytes.
  reg.SetValueBinary(std::string("\x01\x02\x00\xFF", 4));
  reg.RegFlags = 0;
  info.RegItems.push_back(reg);
  reg.ValueName.Assign("Exp");
  reg.ValueKind = vkExpandString;
  reg.SetValueString("%windir%\\x");
  info.RegItems.push_back(reg);

  auto del = ZeroRecord<TUninstallDeleteItem>();
  del.DeletePath.Assign("{app}\\SAMPLE.LOG");
  info.UninstallDeleteItems.push_back(del);

  auto run = ZeroRecord<TRunItem>();
  run.ExePath.Assign("{app}\\SAMPLE.EXE");
  run.Arguments.Assign("/first");
  run.RunFlags = rnNoWait;
  info.RunItems.push_back(run);
  return info;
}

TUndoChanges MakeSampleUndoLog() {
  // The CLI test expects exactly 14 records and damages the log by writing 15 as the count, so
  // adding or removing one here affects both numbers.
  TUndoChanges log("示例程序", true);
  log.AddRecord(ukRemoveDirectory, {"C:\\Sample"}, 0);
  log.AddRecord(ukRemoveFile, {"C:\\Sample\\SAMPLE.EXE", ""}, ufPreexisting | ufComServer);
  log.AddRecord(ukRemoveProgramItem, {"示例", "示例程序"}, 0);
  log.AddRecord(ukRemoveIniValue, {"", "Sample", "Path"}, 0);
  log.AddRecord(ukRemoveIniSection, {"C:\\WIN\\S.INI", "Sample"}, 0);
  // In the registry records the last argument is the root key, 0x80000002 for HKEY_LOCAL_MACHINE
  // and 0x80000001 for HKEY_CURRENT_USER. In the file and link records it holds flags instead.
  log.AddRecord(ukRemoveRegKeyTree, {"Software\\Sample"}, 0x80000002u);
  log.AddRecord(ukBlankRegDefault, {"Software\\Sample"}, 0x80000001u);
  log.AddRecord(ukRemoveEmptyRegKey, {"Software\\Sample\\Empty"}, 0x80000002u);
  log.AddRecord(ukRemoveRegValue, {"Software\\Sample", "Path"}, 0x80000002u);
  log.AddRecord(ukRestoreFile, {"C:\\Sample\\SAMPLE.INI", "C:\\Sample\\QZ-AB12C.TMP"}, 0);
  log.AddRecord(ukRestoreRegValue, {"Software\\User", "Old", "1", "6F6C6400"}, 0x80000001u);
  log.AddRecord(ukRestoreIniValue, {"", "User", "Old", "old"}, 0);
  log.AddRecord(ukRestoreLink, {"C:\\Menu\\Sample.lnk", "4C00", "0080C1D23AC0C601"}, ufShellNotify);
  log.AddRecord(ukRestoreProgramItem, {"示例", "旧", "[AddItem(OLD.EXE,\"旧\",,,0,0,\"\",0,0)]"},
                0);
  return log;
}

}  // namespace qz::testing
