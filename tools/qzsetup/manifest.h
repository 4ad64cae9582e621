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

// Bad input in the manifest.  Each text starts with "FILE:LINE:COLUMN: " and
// names the item and field; what() is the first of them.
class EManifestError : public Exception {
 public:
  explicit EManifestError(const std::string& message) : Exception(message), messages_{message} {}
  // `messages` is not empty.
  explicit EManifestError(std::vector<std::string> messages)
      : Exception(messages.front()), messages_(std::move(messages)) {}
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// The faults of a build's input, collected so that one run reports them all
// (up to kMax; the rest are only counted).
class TErrorList {
 public:
  static constexpr std::size_t kMax = 50;
  void Add(std::string message) {
    if (messages_.size() < kMax) {
      messages_.push_back(std::move(message));
    } else {
      ++dropped_;
    }
  }
  void Add(const EManifestError& e) {
    for (const std::string& m : e.Messages()) {
      Add(m);
    }
  }
  bool Empty() const { return messages_.empty(); }
  // Raises EManifestError with every message collected, if any.
  void ThrowIfAny() const {
    if (messages_.empty()) {
      return;
    }
    std::vector<std::string> all = messages_;
    if (dropped_ > 0) {
      all.push_back("... and " + std::to_string(dropped_) + " more error" +
                    (dropped_ == 1 ? "" : "s"));
    }
    throw EManifestError(std::move(all));
  }

 private:
  std::vector<std::string> messages_;
  std::size_t dropped_ = 0;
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
// information texts it names and the directories of directory sources.
// Faults of the items go to `errors` (the items concerned are left out);
// a manifest that cannot be read or parsed at all raises EManifestError.
TManifest ReadManifest(const std::string& path, TErrorList& errors);

// FILETIME (100-ns units since 1601) of `unixSeconds` shifted by
// `offsetMinutes`: a time in UTC written as the local time of that zone.
std::uint64_t FileTimeOf(std::int64_t unixSeconds, std::int32_t offsetMinutes);

}  // namespace qz::tool
