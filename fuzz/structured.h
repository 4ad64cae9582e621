// The inputs of the structure-aware fuzzers: the fuzzer's bytes are the
// contents of a file (header, texts, records, pieces of file data, log
// records), which the target writes through the project's own writers, with
// every check right, before it reads the file back.  The decoders take any
// bytes (missing ones read as zero); the encoders, for the seed corpora,
// are their exact inverses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/records.h"
#include "core/format/setup_info.h"
#include "core/format/undo_log.h"

namespace qz::fuzzing {

// Reads the input front to back; past its end every byte is zero.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  void Bytes(void* out, std::size_t count) {
    const std::size_t have = pos_ < size_ ? size_ - pos_ : 0;
    const std::size_t n = count < have ? count : have;
    if (n > 0) {
      std::memcpy(out, data_ + pos_, n);
    }
    std::memset(static_cast<char*>(out) + n, 0, count - n);
    pos_ += n;
  }
  template <typename T>
  T Value() {
    T value;
    Bytes(&value, sizeof value);
    return value;
  }
  // A uint16 length, then that many bytes (cut at the end of the input).
  std::string Text() {
    const auto length = Value<std::uint16_t>();
    const std::size_t have = pos_ < size_ ? size_ - pos_ : 0;
    const std::size_t n = length < have ? length : have;
    std::string text(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline void Append(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
}

template <typename T>
void AppendValue(std::string& out, const T& value) {
  Append(out, &value, sizeof value);
}

inline void AppendText(std::string& out, std::string_view text) {
  AppendValue(out, static_cast<std::uint16_t>(text.size()));
  Append(out, text.data(), text.size());
}

// Setup information:
//   0    1  mode: bit 0 = zlib blocks, else stored blocks
//   1  434  TInfoHeader (its counts and text sizes are the writer's)
// 435    …  items, each a kind byte (modulo 10) and its contents:
//           0 TDirItem, 1 TFileItem + TFileDataItem, 2 TIconItem,
//           3 TIniItem, 4 TRegItem, 5 TUninstallDeleteItem, 6 TRunItem,
//           7/8/9 licence/info-before/info-after text (uint16 length,
//           bytes; the last one of a kind counts, an empty one is none)
struct SetupInput {
  TSetupInfo Info;
  bool Compress = false;
};

enum SetupItemKind : std::uint8_t {
  kDirItem,
  kFileItem,
  kIconItem,
  kIniItem,
  kRegItem,
  kUninstallDeleteItem,
  kRunItem,
  kLicenseText,
  kInfoBeforeText,
  kInfoAfterText,
  kSetupItemKinds
};

inline SetupInput DecodeSetupInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  SetupInput result;
  TSetupInfo& info = result.Info;
  result.Compress = (in.Value<std::uint8_t>() & 1) != 0;
  info.Header = in.Value<TInfoHeader>();
  while (!in.AtEnd()) {
    const auto text = [&in](std::optional<std::string>& out) {
      std::string t = in.Text();
      out = t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
    };
    switch (in.Value<std::uint8_t>() % kSetupItemKinds) {
      case kDirItem:
        info.DirItems.push_back(in.Value<TDirItem>());
        break;
      case kFileItem:
        info.FileItems.push_back(in.Value<TFileItem>());
        info.FileDataItems.push_back(in.Value<TFileDataItem>());
        break;
      case kIconItem:
        info.IconItems.push_back(in.Value<TIconItem>());
        break;
      case kIniItem:
        info.IniItems.push_back(in.Value<TIniItem>());
        break;
      case kRegItem:
        info.RegItems.push_back(in.Value<TRegItem>());
        break;
      case kUninstallDeleteItem:
        info.UninstallDeleteItems.push_back(in.Value<TUninstallDeleteItem>());
        break;
      case kRunItem:
        info.RunItems.push_back(in.Value<TRunItem>());
        break;
      case kLicenseText:
        text(info.LicenseText);
        break;
      case kInfoBeforeText:
        text(info.InfoBeforeText);
        break;
      default:
        text(info.InfoAfterText);
        break;
    }
  }
  return result;
}

inline std::string EncodeSetupInput(const TSetupInfo& info, bool compress) {
  std::string out;
  AppendValue(out, static_cast<std::uint8_t>(compress ? 1 : 0));
  AppendValue(out, info.Header);
  const auto text = [&out](SetupItemKind kind, const std::optional<std::string>& t) {
    if (t) {
      AppendValue(out, static_cast<std::uint8_t>(kind));
      AppendText(out, *t);
    }
  };
  text(kLicenseText, info.LicenseText);
  text(kInfoBeforeText, info.InfoBeforeText);
  text(kInfoAfterText, info.InfoAfterText);
  const auto records = [&out](SetupItemKind kind, const auto& list) {
    for (const auto& record : list) {
      AppendValue(out, static_cast<std::uint8_t>(kind));
      AppendValue(out, record);
    }
  };
  records(kDirItem, info.DirItems);
  for (std::size_t i = 0; i < info.FileItems.size(); ++i) {
    AppendValue(out, static_cast<std::uint8_t>(kFileItem));
    AppendValue(out, info.FileItems[i]);
    AppendValue(out, info.FileDataItems[i]);
  }
  records(kIconItem, info.IconItems);
  records(kIniItem, info.IniItems);
  records(kRegItem, info.RegItems);
  records(kUninstallDeleteItem, info.UninstallDeleteItems);
  records(kRunItem, info.RunItems);
  return out;
}

// File data:
//   0  1  layout: bit 0 = the single setup file, else disks
//   1  2  disk size limit above the least one (uint16, disks only)
//   3  1  bytes before the file data (single file only)
//   4  …  pieces, each:
//         0  1  kind: bits 0-3 = the zlib level (0-9) the contents are
//                  compressed at; 10-15 = the contents are the zlib stream
//                  itself, followed by the file item's UnpackedSize and
//                  Checksum (2 × uint32); bit 7 = three int8 follow that
//                  move the data item's FirstDisk, LastDisk and DataOffset
//         …  the contents (uint16 length, bytes)
struct FilePiece {
  int Level = 9;  // 0-9, or -1 for a stream given as it is
  std::string Contents;
  std::uint32_t UnpackedSize = 0;  // of a stream given as it is
  std::uint32_t Checksum = 0;
  std::int8_t Move[3] = {0, 0, 0};  // added to FirstDisk, LastDisk, DataOffset
  bool Moved() const { return Move[0] != 0 || Move[1] != 0 || Move[2] != 0; }
};

struct FileDataInput {
  bool SingleFile = false;
  std::uint32_t DiskSizeLimit = 0;
  std::uint8_t Prefix = 0;
  std::vector<FilePiece> Pieces;
};

// The smallest disk the writer accepts: header, data marker, one byte.
inline constexpr std::uint32_t kLeastDiskSize = 12 + 4 + 1;

inline FileDataInput DecodeFileDataInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  FileDataInput result;
  result.SingleFile = (in.Value<std::uint8_t>() & 1) != 0;
  result.DiskSizeLimit = kLeastDiskSize + in.Value<std::uint16_t>();
  result.Prefix = in.Value<std::uint8_t>();
  while (!in.AtEnd()) {
    FilePiece piece;
    const auto kind = in.Value<std::uint8_t>();
    piece.Level = (kind & 15) <= 9 ? kind & 15 : -1;
    if (piece.Level < 0) {
      piece.UnpackedSize = in.Value<std::uint32_t>();
      piece.Checksum = in.Value<std::uint32_t>();
    }
    if (kind & 0x80) {
      in.Bytes(piece.Move, sizeof piece.Move);
    }
    piece.Contents = in.Text();
    result.Pieces.push_back(std::move(piece));
  }
  return result;
}

inline std::string EncodeFileDataInput(const FileDataInput& input) {
  std::string out;
  AppendValue(out, static_cast<std::uint8_t>(input.SingleFile ? 1 : 0));
  AppendValue(out, static_cast<std::uint16_t>(input.DiskSizeLimit - kLeastDiskSize));
  AppendValue(out, input.Prefix);
  for (const FilePiece& piece : input.Pieces) {
    std::uint8_t kind = piece.Level < 0 ? 15 : static_cast<std::uint8_t>(piece.Level);
    if (piece.Moved()) {
      kind |= 0x80;
    }
    AppendValue(out, kind);
    if (piece.Level < 0) {
      AppendValue(out, piece.UnpackedSize);
      AppendValue(out, piece.Checksum);
    }
    if (piece.Moved()) {
      Append(out, piece.Move, sizeof piece.Move);
    }
    AppendText(out, piece.Contents);
  }
  return out;
}

// Uninstall log:
//   0  1  bit 0 = admin installation, bit 1 = progress follows
//   1  …  the title (uint16 length, bytes)
//   …  3  if bit 1: the progress, played count (uint16) and resume flags
//   …  …  records, each: kind (uint8), Param (uint32), data (uint16 length,
//         bytes)
struct UndoLogInput {
  TUndoLogFile Log;
  bool HasProgress = false;
};

inline UndoLogInput DecodeUndoLogInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  UndoLogInput result;
  const auto flags = in.Value<std::uint8_t>();
  result.Log.AdminInstall = (flags & 1) != 0;
  result.HasProgress = (flags & 2) != 0;
  result.Log.AppTitle = in.Text();
  if (result.HasProgress) {
    result.Log.Progress.PlayedRecords = in.Value<std::uint16_t>();
    result.Log.Progress.ResumeFlags = in.Value<std::uint8_t>();
  }
  while (!in.AtEnd()) {
    TUndoRecord record;
    record.Kind = in.Value<std::uint8_t>();
    record.Param = in.Value<std::uint32_t>();
    record.Data = in.Text();
    result.Log.Records.push_back(std::move(record));
  }
  return result;
}

inline std::string EncodeUndoLogInput(const TUndoLogFile& log, bool withProgress) {
  std::string out;
  AppendValue(out, static_cast<std::uint8_t>((log.AdminInstall ? 1 : 0) | (withProgress ? 2 : 0)));
  AppendText(out, log.AppTitle);
  if (withProgress) {
    AppendValue(out, log.Progress.PlayedRecords);
    AppendValue(out, log.Progress.ResumeFlags);
  }
  for (const TUndoRecord& record : log.Records) {
    AppendValue(out, record.Kind);
    AppendValue(out, record.Param);
    AppendText(out, record.Data);
  }
  return out;
}

}  // namespace qz::fuzzing
