/*
 * Finds, opens and reads the file that holds the compressed data; a nonzero FileDataOffset selects
 * the single setup file, zero the numbered disk files. A caller asks TakeKeptSource first, on null
 * opens what SourcePathFor names, and passes ownership to CopyFileData. Inside a TKeptSourceScope
 * the file comes back through KeepSource into the static that Kept returns, ready for the next
 * piece.
 */
#include "engine/source_disks.h"

#include <string>
#include <utility>

#include "core/format/file_data.h"
#include "core/format_text.h"
#include "core/silent_abort.h"
#include "core/text.h"
#include "engine/setup_state.h"
#include "win/path_attributes.h"
#include "win/win_file.h"

namespace qz {
namespace {

// The source file kept between pieces: Disk 0 is the single setup file.
struct TKeptSource {
  bool Active = false;
  std::int32_t Disk = 0;
  std::unique_ptr<SeekableSource> File;
};

TKeptSource& Kept() {
  static TKeptSource kept;
  return kept;
}

void KeepSource(std::int32_t disk, std::unique_ptr<SeekableSource> file) {
  TKeptSource& kept = Kept();
  // Outside a scope nothing is stored, and the file closes when the parameter is destroyed.
  if (kept.Active) {
    kept.Disk = disk;
    kept.File = std::move(file);
  }
}

// Hands out the disk files: the one already opened for the first disk of
// the piece, then whatever FindDiskFile finds for the following ones.
class TSetupDisks : public TDiskOpener {
 public:
  TSetupDisks(TInstallContext& context, std::unique_ptr<SeekableSource> first)
      : context_(context), first_(std::move(first)) {}

  std::unique_ptr<SeekableSource> OpenDisk(std::int32_t disk) override {
    if (first_) {
      // The move leaves first_ null, so the next call goes on to FindDiskFile.
      return std::move(first_);
    }
    return OpenSourceFile(FindDiskFile(context_, disk));
  }
  void DiskDone(std::int32_t disk, std::unique_ptr<SeekableSource> file) override {
    KeepSource(disk, std::move(file));
  }

 private:
  TInstallContext& context_;
  std::unique_ptr<SeekableSource> first_;
};

}  // namespace

std::string& LastDiskDir() {
  static std::string dir;
  return dir;
}

std::string FindDiskFile(TInstallContext& context, std::int32_t disk) {
  const std::string number = std::to_string(disk);
  const std::string name = "SETUP." + number;
  const std::string alt = "..\\DISK" + number + "\\SETUP." + number;
  const std::string last = EnsureTrailingBackslash(LastDiskDir());
  const std::string source = EnsureTrailingBackslash(Setup().SourceDir);
  // With SourceDir C:\SRC\DISK1 and disk 2, the last candidate is C:\SRC\DISK1\..\DISK2\SETUP.2,
  // that is C:\SRC\DISK2\SETUP.2.
  for (const std::string& candidate :
       {last + name, source + name, FullPathOf(last + alt), FullPathOf(source + alt)}) {
    if (FilePresent(candidate)) {
      return candidate;
    }
  }
  std::string dir = Setup().SourceDir;
  if (!context.AskForDisk(disk, name, dir)) {
    throw SilentAbort();
  }
  // Stored only after the prompt succeeded; the next search then begins in this directory.
  LastDiskDir() = dir;
  return EnsureTrailingBackslash(dir) + name;
}

std::string SourcePathFor(TInstallContext& context, const TFileDataItem& dataItem) {
  if (Setup().FileDataOffset != 0) {
    return Setup().SetupFileName;
  }
  return FindDiskFile(context, dataItem.FirstDisk);
}

std::unique_ptr<SeekableSource> OpenSourceFile(const std::string& path) {
  return std::make_unique<WinFile>(path, WinFile::Mode::kReadShareRead);
}

TKeptSourceScope::TKeptSourceScope() {
  // Scopes must not be nested: an inner one drops the kept file here and ends the keeping for the
  // outer one too.
  Kept().File.reset();
  Kept().Active = true;
}

TKeptSourceScope::~TKeptSourceScope() {
  Kept().Active = false;
  Kept().File.reset();
}

std::unique_ptr<SeekableSource> TakeKeptSource(const TFileDataItem& dataItem) {
  TKeptSource& kept = Kept();
  // Must give the same number under which CopyFileData keeps the file: 0 for the single setup
  // file.
  const std::int32_t disk = Setup().FileDataOffset != 0 ? 0 : dataItem.FirstDisk;
  if (kept.File && kept.Disk == disk) {
    std::unique_ptr<SeekableSource> file = std::move(kept.File);
    file->Seek(0);  // as if just opened
    return file;
  }
  kept.File.reset();
  return nullptr;
}

void CopyFileData(TInstallContext& context, std::unique_ptr<SeekableSource> source,
                  const TFileItem& fileItem, const TFileDataItem& dataItem, ByteSink& dest) {
  const std::uint32_t before = context.Progress();
  // A cancel raised here unwinds through the core's copy loop into the catch below, like a read
  // error.
  const TReadProgress progress = [&context](std::size_t bytes) {
    context.AddProgress(static_cast<std::uint32_t>(bytes));
    context.CheckForCancel();
  };
  try {
    if (Setup().FileDataOffset != 0) {
      const TFileDataSource single(*source, static_cast<std::uint32_t>(Setup().FileDataOffset));
      CopyFileData(single, fileItem, dataItem, dest, progress);
      // Reached only when the copy did not throw; after a failure source still owns the file and
      // closes it.
      KeepSource(0, std::move(source));
    } else {
      // No KeepSource call is needed in this branch, as DiskDone makes it.
      TSetupDisks disks(context, std::move(source));
      const TFileDataSource onDisks(disks);
      CopyFileData(onDisks, fileItem, dataItem, dest, progress);
    }
  } catch (...) {
    // Takes back what this piece added, so a retry does not count its bytes twice.
    context.SetProgress(before);
    throw;
  }
}

}  // namespace qz
