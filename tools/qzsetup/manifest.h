// The product description a build reads: a TOML file naming the header
// fields, the options and every item of the setup (see docs/manifest.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/setup_info.h"

namespace qz::tool {

// Bad input in the manifest.  The text starts with "FILE:LINE:COLUMN: " and
// names the item and field.
class EManifestError : public Exception {
 public:
  using Exception::Exception;
};

// One [[files]] entry beside its record.
struct TManifestFile {
  std::string SourcePath;  // resolved against the manifest's directory (UTF-8)
  std::string Where;       // "FILE:LINE:COLUMN: files[i]" for messages
  // The local-time FILETIME given in the manifest; else the source file's
  // modification time is taken.
  std::optional<std::uint64_t> SourceTime;
  // SourceTime was given as an instant (with a zone offset): it is UTC and
  // still takes the build's time zone.
  bool SourceTimeIsUtc = false;
  enum class Version { kFromFile, kNone, kGiven } VersionMode = Version::kFromFile;
  std::uint32_t VersionMS = 0;  // kGiven
  std::uint32_t VersionLS = 0;
};

struct TManifest {
  // Header, texts and every item; the file items still lack sizes,
  // checksum, time and version, and FileDataItems is empty.
  TSetupInfo Info;
  std::vector<TManifestFile> Files;            // the i-th belongs to Info.FileItems[i]
  std::optional<std::int32_t> TimeZoneOffset;  // minutes east of UTC
};

// Reads and checks the manifest at `path` (UTF-8), with the licence and
// information texts it names.  Raises EManifestError.
TManifest ReadManifest(const std::string& path);

// FILETIME (100-ns units since 1601) of `unixSeconds` shifted by
// `offsetMinutes`: a time in UTC written as the local time of that zone.
std::uint64_t FileTimeOf(std::int64_t unixSeconds, std::int32_t offsetMinutes);

}  // namespace qz::tool
