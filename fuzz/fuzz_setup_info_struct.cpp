// Setup information with every check right: the fuzzer's bytes are the
// header, texts and records (see structured.h), written by WriteSetupInfo
// and loaded again.  The load must give back exactly what was written, and
// the code that takes the records apart (texts, registry values, flags,
// directory constants) must take any of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/dir_constants.h"
#include "core/format/errors.h"
#include "core/format/records.h"
#include "core/format/setup_info.h"
#include "core/format/stream.h"
#include "structured.h"

namespace {

// Compares the whole object representation, padding included, so bytes that no accessor looks at
// must survive the round trip too. T has to be a plain record that holds its data itself; a
// pointer inside would be compared by address.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The size check comes first because the loop indexes both lists by the length of the written one.
// std::abort is what the fuzzer reports as a finding, and unlike assert it stays in a build with
// NDEBUG.
template <typename T>
void CheckSame(const std::vector<T>& written, const std::vector<T>& loaded) {
  if (written.size() != loaded.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!SameBytes(written[i], loaded[i])) {
      std::abort();
    }
  }
}

// Built on the first call and then shared, read-only, by every later input, so an input cannot
// influence the next one through it.
const qz::DirectoryValues& Values() {
  static const qz::DirectoryValues values = [] {
    qz::DirectoryValues v;
    v.src = "A:\\";
    v.tmp = "C:\\TEMP\\qz-00001.tmp";
    v.app = "C:\\APP";
    v.win = "C:\\WINDOWS";
    v.sys = "C:\\WINDOWS\\SYSTEM";
    v.sd = "C:";
    v.pf = "C:\\Program Files";
    v.groupName = "Group";
    v.userShellFolders = {"C:\\D", "C:\\S", "C:\\S\\P", "C:\\S\\P\\StartUp", ""};
    return v;
  }();
  return values;
}

// Returns only the length of the expanded text. Only the program's own exceptions count as a
// refusal; any other leaves the target and ends the run as a failure.
std::size_t Expand(std::string_view text) {
  try {
    return qz::ExpandDirectoryConstants(text, Values()).size();
  } catch (const qz::Exception&) {
    return 0;  // a shell folder without a value
  }
}

// The table arrives as a bare pointer, so its length has to be passed along. The literal counts in
// Use must change together with the tables.
std::size_t Names(std::uint32_t value, const qz::TFlagName* table, std::size_t count) {
  return qz::FlagNames(value, table, count).size();
}

// Takes every record apart the way the installation does; the sum only
// keeps the work from being optimised away.
std::size_t Use(const qz::TSetupInfo& info) {
  std::size_t sum = Names(info.Header.Options, qz::kHeaderOptionNames, 9);
  sum += qz::ComputeIconsToCreate(info, 3) + qz::ComputeIconsToCreate(info, 4);
  sum += Expand(info.Header.TargetFolderName.View());
  for (const qz::TDirItem& d : info.DirItems) {
    sum += Expand(d.Path.View()) + Names(d.DirFlags, qz::kDirFlagNames, 2);
  }
  for (const qz::TFileItem& f : info.FileItems) {
    // The mode is whatever byte the fuzzer chose and may have no name, so the pointer is only
    // tested for null and adds 0 or 1.
    sum += Expand(f.DestPath.View()) + Names(f.FileFlags, qz::kFileFlagNames, 8) +
           Names(f.VersionFlags, qz::kVersionFlagNames, 2) +
           (qz::ReplaceModeName(f.ReplaceMode) != nullptr);
  }
  for (const qz::TIconItem& i : info.IconItems) {
    sum += Expand(i.LinkName.View()) + Expand(i.TargetPath.View()) + Expand(i.Arguments.View()) +
           Expand(i.StartDir.View()) + Expand(i.IconPath.View());
  }
  for (const qz::TIniItem& i : info.IniItems) {
    sum += Expand(i.IniFile.View()) + Expand(i.KeyValue.View()) + i.Section.View().size() +
           i.KeyName.View().size() + Names(i.IniFlags, qz::kIniFlagNames, 2);
  }
  for (const qz::TRegItem& r : info.RegItems) {
    // The string and number accessors are called whatever ValueKind says, so they must cope with
    // data that belongs to another kind.
    sum += Expand(r.SubKey.View()) + Expand(r.ValueName.View()) + Expand(r.ValueString()) +
           r.ValueNumber() + Names(r.RegFlags, qz::kRegFlagNames, 4) +
           (qz::ValueKindName(r.ValueKind) != nullptr);
    if (const auto binary = r.ValueBinary()) {
      sum += binary->size();
    }
  }
  for (const qz::TUninstallDeleteItem& u : info.UninstallDeleteItems) {
    sum += Expand(u.DeletePath.View());
  }
  for (const qz::TRunItem& r : info.RunItems) {
    sum += Expand(r.ExePath.View()) + Expand(r.Arguments.View()) +
           Names(r.RunFlags, qz::kRunFlagNames, 1);
  }
  return sum;
}

}  // namespace

// Only the load of the shortened file stands in a try block here. An exception from writing, or
// from loading the complete file, escapes and counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qz::fuzzing::SetupInput input = qz::fuzzing::DecodeSetupInput(data, size);
  const qz::TSetupInfo& written = input.Info;
  qz::MemorySink sink;
  qz::WriteSetupInfo(sink, written, input.Compress);

  qz::MemorySource source(sink.Bytes());
  const qz::TSetupInfo loaded = qz::LoadSetupInfo(source);  // must not raise
  // The writer fills in the counts and text sizes itself, so the fuzzer's values are replaced
  // before the bytewise comparison. A header that claims 500 directories beside two records must
  // come back with 2.
  qz::TInfoHeader header = written.Header;
  header.DirItemCount = static_cast<std::int32_t>(written.DirItems.size());
  header.FileItemCount = static_cast<std::int32_t>(written.FileItems.size());
  header.IconItemCount = static_cast<std::int32_t>(written.IconItems.size());
  header.IniItemCount = static_cast<std::int32_t>(written.IniItems.size());
  header.RegItemCount = static_cast<std::int32_t>(written.RegItems.size());
  header.UninstallDeleteItemCount = static_cast<std::int32_t>(written.UninstallDeleteItems.size());
  header.RunItemCount = static_cast<std::int32_t>(written.RunItems.size());
  // A missing text has size 0. DecodeSetupInput turns an empty text into a missing one, so the two
  // cases cannot be confused here.
  header.LicenseTextSize = static_cast<std::int32_t>(written.LicenseText.value_or("").size());
  header.InfoBeforeTextSize = static_cast<std::int32_t>(written.InfoBeforeText.value_or("").size());
  header.InfoAfterTextSize = static_cast<std::int32_t>(written.InfoAfterText.value_or("").size());
  // Comparing the optionals checks the presence of each text as well as its contents.
  if (!SameBytes(header, loaded.Header) || written.LicenseText != loaded.LicenseText ||
      written.InfoBeforeText != loaded.InfoBeforeText ||
      written.InfoAfterText != loaded.InfoAfterText) {
    std::abort();
  }
  CheckSame(written.DirItems, loaded.DirItems);
  CheckSame(written.FileItems, loaded.FileItems);
  CheckSame(written.FileDataItems, loaded.FileDataItems);
  CheckSame(written.IconItems, loaded.IconItems);
  CheckSame(written.IniItems, loaded.IniItems);
  CheckSame(written.RegItems, loaded.RegItems);
  CheckSame(written.UninstallDeleteItems, loaded.UninstallDeleteItems);
  CheckSame(written.RunItems, loaded.RunItems);

  // The file cut short anywhere is refused cleanly.
  if (sink.Bytes().size() > 8) {
    // Keeps at least 8 bytes and always drops at least one. With 108 bytes written and an input of
    // 10, 79190 % 100 is 90 and the cut falls at 98. It depends on the input alone, so a failure
    // can be repeated.
    const std::size_t cut = 8 + (size * 7919u) % (sink.Bytes().size() - 8);
    qz::MemorySource part(sink.Bytes().data(), cut);
    try {
      (void)qz::LoadSetupInfo(part);
      // Reached only when the shortened file was accepted. abort throws nothing, so the handler
      // below cannot swallow it.
      std::abort();
    } catch (const qz::Exception&) {
    }
  }
  // Works on the loaded copy, and the comparison makes the result depend on the sum.
  return Use(loaded) == static_cast<std::size_t>(-1);
}
