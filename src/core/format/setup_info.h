// The whole setup information: header, texts and the eight item lists, in
// the order of the file, with its loader and the writer that is its exact
// counterpart.
//
// File layout: the 8-byte signature "i109-32" + 0x1A, then checked blocks:
// the header (434 bytes); the licence, info-before and info-after texts,
// each only when its size is not 0; then DirItemCount × TDirItem,
// FileItemCount × TFileItem, FileItemCount × TFileDataItem, IconItemCount ×
// TIconItem, IniItemCount × TIniItem, RegItemCount × TRegItem,
// UninstallDeleteItemCount × TUninstallDeleteItem, RunItemCount × TRunItem.
// A count of 0 or less reads nothing.  Bytes behind the last run item are
// not read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/format/records.h"
#include "core/format/stream.h"

namespace qz {

struct TSetupInfo {
  TInfoHeader Header;
  // Absent when the header's size is 0.
  std::optional<std::string> LicenseText;
  std::optional<std::string> InfoBeforeText;
  std::optional<std::string> InfoAfterText;
  std::vector<TDirItem> DirItems;
  std::vector<TFileItem> FileItems;
  std::vector<TFileDataItem> FileDataItems;  // the i-th belongs to the i-th file item
  std::vector<TIconItem> IconItems;
  std::vector<TIniItem> IniItems;
  std::vector<TRegItem> RegItems;
  std::vector<TUninstallDeleteItem> UninstallDeleteItems;
  std::vector<TRunItem> RunItems;
  // Sum of UnpackedSize over the file items (64 bits: it cannot overflow).
  std::uint64_t TotalFileBytes = 0;
};

// Told before each checked block is read: the name of the part ("Header",
// "LicenseText", ..., "DirItems", ...) and the record's index in its list
// (-1 for the header and the texts).  Tools use it to say where a load failed.
using TBlockObserver = std::function<void(const char* part, std::int32_t index)>;

// Loads the setup information from `source` at its current position.
// Raises EFormatError when the signature is wrong, EZlibDataError when a
// block is damaged (also for a negative text size), EInOutError when the
// data end early.  Nothing of a failed load is kept.
TSetupInfo LoadSetupInfo(ByteSource& source, const TBlockObserver& observer = TBlockObserver());

// The two halves of LoadSetupInfo, for the setup program, which answers a
// wrong signature with its own message and checks the Windows version as
// soon as the header is known, before the rest is read.
//
// Reads the 8-byte signature; false when it differs (EInOutError when the
// data end first).
bool ReadSetupInfoSignature(ByteSource& source);
// Loads what follows the signature; `afterHeader`, when given, sees the
// header before anything else is read and may raise to stop the load.
using THeaderCheck = std::function<void(const TInfoHeader& header)>;
TSetupInfo LoadSetupInfoBody(ByteSource& source, const TBlockObserver& observer = TBlockObserver(),
                             const THeaderCheck& afterHeader = THeaderCheck());

// Whether the installation puts at least one icon into the program group:
// any icon item, or else the uninstall icon, which exists with
// hoUninstallSupport when hoUninstallIconAlways is set or Windows is older
// than version 4 (no system list of uninstallable programs there).
bool ComputeIconsToCreate(const TSetupInfo& info, unsigned windowsMajorVersion);

// Writes `info` as the loader reads it.  The counts and text sizes of the
// header written are taken from the lists and texts, not from
// `info.Header`; FileDataItems must have as many entries as FileItems.
// With `compress` every block is a zlib stream, else stored as is.
void WriteSetupInfo(ByteSink& sink, const TSetupInfo& info, bool compress);

}  // namespace qz
