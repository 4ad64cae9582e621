/*
 * Reads the setup information from a sequential source into a TSetupInfo and decides from the
 * result whether a program group needs icons. The signature comes first, then the header, whose
 * sizes and counts determine how many blocks are read for the texts and item lists. The blocks are
 * told apart only by position, so the order of the load calls is itself part of the format.
 */
#include "core/format/setup_info.h"

#include <cstring>
#include <limits>

#include "core/format/errors.h"
#include "core/format/inflate.h"

namespace qz {
namespace {

// Records are appended one by one as they are read: a count field alone
// never reserves memory.
template <typename T>
void LoadRecords(ByteSource& source, std::int32_t count, std::vector<T>& list,
                 const TBlockObserver& observer, const char* part) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (observer) {
      observer(part, i);
    }
    T record = ZeroRecord<T>();
    ReadCheckedBlock(source, &record, sizeof record);
    // Reached only once the block has passed its check, so the list never holds an unverified
    // record.
    list.push_back(record);
  }
}

std::optional<std::string> LoadText(ByteSource& source, std::int32_t size,
                                    const TBlockObserver& observer, const char* part) {
  // A text of size 0 has no block in the file, so nothing is read and the observer is not told.
  if (size == 0) {
    return std::nullopt;
  }
  // Reported before the sign check, so that a negative size is attributed to this text.
  if (observer) {
    observer(part, -1);
  }
  // A text size is 0 or positive; anything else is a damaged header.
  if (size < 0) {
    throw EZlibDataError();
  }
  return ReadCheckedBlockText(source, static_cast<std::uint32_t>(size));
}

}  // namespace

TSetupInfo LoadSetupInfo(ByteSource& source, const TBlockObserver& observer) {
  if (!ReadSetupInfoSignature(source)) {
    throw EFormatError("The setup information signature is wrong");
  }
  return LoadSetupInfoBody(source, observer);
}

bool ReadSetupInfoSignature(ByteSource& source) {
  char signature[sizeof kSetupInfoSignature];
  ReadExact(source, signature, sizeof signature);
  return std::memcmp(signature, kSetupInfoSignature, sizeof signature) == 0;
}

TSetupInfo LoadSetupInfoBody(ByteSource& source, const TBlockObserver& observer,
                             const THeaderCheck& afterHeader) {
  TSetupInfo info;
  info.Header = ZeroRecord<TInfoHeader>();
  if (observer) {
    observer("Header", -1);
  }
  ReadCheckedBlock(source, &info.Header, sizeof info.Header);
  // Runs on a header whose checksum has been verified; an exception here leaves the source just
  // behind the header block.
  if (afterHeader) {
    afterHeader(info.Header);
  }
  const TInfoHeader& h = info.Header;
  info.LicenseText = LoadText(source, h.LicenseTextSize, observer, "LicenseText");
  info.InfoBeforeText = LoadText(source, h.InfoBeforeTextSize, observer, "InfoBeforeText");
  info.InfoAfterText = LoadText(source, h.InfoAfterTextSize, observer, "InfoAfterText");
  LoadRecords(source, h.DirItemCount, info.DirItems, observer, "DirItems");
  LoadRecords(source, h.FileItemCount, info.FileItems, observer, "FileItems");
  // The data items have no count of their own: with a FileItemCount of 3, three TFileItem blocks
  // are followed by three TFileDataItem blocks.
  LoadRecords(source, h.FileItemCount, info.FileDataItems, observer, "FileDataItems");
  LoadRecords(source, h.IconItemCount, info.IconItems, observer, "IconItems");
  LoadRecords(source, h.IniItemCount, info.IniItems, observer, "IniItems");
  LoadRecords(source, h.RegItemCount, info.RegItems, observer, "RegItems");
  LoadRecords(source, h.UninstallDeleteItemCount, info.UninstallDeleteItems, observer,
              "UninstallDeleteItems");
  LoadRecords(source, h.RunItemCount, info.RunItems, observer, "RunItems");
  for (const TFileItem& file : info.FileItems) {
    info.TotalFileBytes += file.UnpackedSize;
  }
  return info;
}

// Without icon items but with hoUninstallSupport set and hoUninstallIconAlways clear, version 3
// gives true and version 4 gives false.
bool ComputeIconsToCreate(const TSetupInfo& info, unsigned windowsMajorVersion) {
  if (!info.IconItems.empty()) {
    return true;
  }
  if (!info.Header.HasOption(hoUninstallSupport)) {
    return false;
  }
  if (info.Header.HasOption(hoUninstallIconAlways)) {
    return true;
  }
  return windowsMajorVersion < 4;
}

}  // namespace qz
