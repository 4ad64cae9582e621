// The source of the file data: the setup disk files SETUP.1 .. SETUP.n
// beside SETUP.0 or in ..\DISKn siblings, or the single setup file of /SL.
// One reading path serves both: the core's CopyFileData, fed from Win32
// files, with the gauge and the cancel check after each piece.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/format/records.h"
#include "core/format/stream.h"
#include "engine/install_context.h"

namespace qz {

// The directory in which the user last pointed to a disk file; the file
// step sets it to SourceDir when it begins, a successful disk prompt
// changes it.
std::string& LastDiskDir();

// The full name of the existing disk file SETUP.`disk`: looked for in
// LastDiskDir, in SourceDir, then in ..\DISKn beside either; asks for the
// disk through the context when none exists.  Raises the silent abort when
// the user gives up.
std::string FindDiskFile(TInstallContext& context, std::int32_t disk);

// The file that holds the data of `dataItem`: the single setup file, or the
// disk file where the data start (which may prompt for the disk).
std::string SourcePathFor(TInstallContext& context, const TFileDataItem& dataItem);

// Opens `path` for reading, letting others read but not write it.  Raises
// EInOutError.
std::unique_ptr<SeekableSource> OpenSourceFile(const std::string& path);

// While a scope lasts (the file step), the source file a piece ended on
// stays open: the next piece that starts on the same disk, or in the same
// single setup file, is read from it without looking for the disk file and
// opening it again.  Only a piece read completely and checked leaves its
// file behind, so a retry after damage looks for the disk afresh.  The
// kept file is closed when the scope ends.
class TKeptSourceScope {
 public:
  TKeptSourceScope();
  ~TKeptSourceScope();
  TKeptSourceScope(const TKeptSourceScope&) = delete;
  TKeptSourceScope& operator=(const TKeptSourceScope&) = delete;
};

// The kept source file, at its start as if just opened, when the data of
// `dataItem` start in it; otherwise null, and a kept file of another disk is
// closed.
std::unique_ptr<SeekableSource> TakeKeptSource(const TFileDataItem& dataItem);

// Decompresses one file's data from `source` (the file SourcePathFor named,
// just opened, or the one TakeKeptSource handed out) into `dest`, checking disk headers, marker,
// length and checksum (ESourceDamaged, "源文件已破损").  Each piece read advances the gauge and
// runs the cancel check; later disks are found with FindDiskFile. When anything fails the gauge is
// set back to where it stood.
void CopyFileData(TInstallContext& context, std::unique_ptr<SeekableSource> source,
                  const TFileItem& fileItem, const TFileDataItem& dataItem, ByteSink& dest);

}  // namespace qz
