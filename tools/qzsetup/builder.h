// qzsetup build: turns a manifest and its source files into SETUP.0 and the
// disk files SETUP.1 .. SETUP.n.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "compress.h"
#include "core/format/errors.h"

namespace qz::tool {

struct TBuildOptions {
  std::string Manifest;
  std::string OutDir;
  // Copied as SETUP.EXE beside the setup files when given.
  std::optional<std::string> SetupExe;
  // The uninstaller DEDARU32.EXE: a setup with uninstall support installs
  // it into {win} when given.
  std::optional<std::string> Uninstaller;
  std::uint32_t DiskSize = 0;  // 0: one data disk (up to 2 GB)
  int Level = kDefaultLevel;   // 0..12 (see compress.h)
  unsigned Threads = 1;
  // Memory for the compression's work and waiting results; 0: chosen from
  // the number of threads.
  std::uint64_t MemoryBudget = 0;
  // Minutes east of UTC of the local time written as SourceTime; overrides
  // the manifest's [build] time_zone_offset (default 0: UTC).
  std::optional<std::int32_t> TimeZoneOffset;
  // Set (from a signal handler, say) to stop the build: it then removes its
  // temporary directory and raises EBuildInterrupted.
  const std::atomic<bool>* Cancel = nullptr;
  // --single-file NAME.EXE and its loader (see single_file.h); Build itself
  // ignores them.
  std::optional<std::string> SingleFile;
  std::optional<std::string> Loader;
};

class EBuildInterrupted : public Exception {
 public:
  EBuildInterrupted() : Exception("the build was interrupted") {}
};

struct TBuildSummary {
  std::size_t Files = 0;          // file items
  std::size_t Pieces = 0;         // pieces written (identical contents share one)
  std::uint64_t BytesListed = 0;  // of every file item, a repeated source each time
  std::uint64_t BytesRead = 0;    // of the distinct source files: the progress total
  std::uint64_t BytesIn = 0;      // of the pieces: identical contents once
  std::uint64_t BytesStored = 0;  // compressed streams, markers excluded
  std::int32_t Disks = 0;
  // What compressed the files, e.g. "libdeflate 1.14; zlib 1.2.13 for files
  // over 32 MiB, in parts".
  std::string Compression;
  bool SetupExeCopied = false;
  bool StaleSetupExeRemoved = false;  // no setup program given; an earlier one went
  bool UninstallSupport = false;      // the manifest asks for uninstall support
  bool UninstallerIncluded = false;
  // File items that go to {app} in a setup without own_app_folder, whose
  // {app} is the Windows directory.
  std::size_t AppFilesInWindowsDir = 0;
};

// Told the bytes compressed so far out of the total.
using TBuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Builds into a temporary directory beside OutDir and moves the result into
// place only when everything succeeded; a failure leaves OutDir as it was.
// Raises qz::Exception (EManifestError with every fault of the input found
// before anything is written) with texts that name the manifest line, the
// item and field, or the option.
TBuildSummary Build(const TBuildOptions& options, const TBuildProgress& progress);

}  // namespace qz::tool
