/*
 * Collects uninstall records in memory, saves them as a log and reads such a log back. A log is a
 * fixed header followed by records, each a small header plus up to 64985 bytes of data.
 * TUndoChanges enforces the limits while records are added, so saving can narrow the lengths to 16
 * bits without checking again. ReadUndoLog trusts none of the stored counts and lengths and
 * reports damage with its file offset. WriteUndoLogProgress later changes only the progress fields
 * of a log that already exists.
 */
#include "core/format/undo_log.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/format/errors.h"

namespace qz {
namespace {

[[noreturn]] void RaiseDamaged(std::uint64_t offset, const std::string& what) {
  throw EFormatError("Damaged uninstall log at offset " + std::to_string(offset) + ": " + what);
}

// Reads `count` bytes or raises EFormatError naming the offset.
void ReadAt(ByteSource& source, std::uint64_t& offset, void* buffer, std::size_t count,
            const char* what) {
  // `offset` moves on only after a complete read; until then `done` is added for the message. A
  // header starting at 100 with 5 bytes left is reported at 105.
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = source.Read(out + done, count - done);
    if (got == 0) {
      RaiseDamaged(offset + done, std::string("the file ends inside ") + what);
    }
    done += got;
  }
  offset += count;
}

}  // namespace

const char* UndoKindName(std::uint8_t kind) {
  static const char* const kNames[] = {
      "ukRemoveDirectory",    "ukRemoveFile",       "ukRemoveProgramItem", "ukRemoveIniValue",
      "ukRemoveIniSection",   "ukRemoveRegKeyTree", "ukBlankRegDefault",   "ukRemoveEmptyRegKey",
      "ukRemoveRegValue",     "ukRestoreFile",      "ukRestoreRegValue",   "ukRestoreIniValue",
      "ukRestoreLink",        "ukRestoreProgramItem",
  };
  // Proves only the number of names. Their order must follow the kind values too, since `kind` is
  // the index.
  static_assert(sizeof kNames / sizeof kNames[0] == kLastUndoKind + 1);
  return kind <= kLastUndoKind ? kNames[kind] : nullptr;
}

// Splits Data at its zero bytes. A terminator at the very end adds no empty text: "a", 0, "b", 0
// gives two texts, while "a", 0, 0 gives "a" and an empty one. A last piece without a terminator
// is kept.
std::vector<std::string> TUndoRecord::Texts() const {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < Data.size()) {
    const std::size_t zero = Data.find('\0', start);
    if (zero == std::string::npos) {
      texts.push_back(Data.substr(start));
      break;
    }
    texts.push_back(Data.substr(start, zero - start));
    start = zero + 1;
  }
  return texts;
}

// Ends each text with a zero, the form Texts() splits again; a text that itself contains a zero
// would come back as two. The terminators count towards the length limit.
void TUndoChanges::AddRecord(TUndoKind kind, const std::vector<std::string>& texts,
                             std::uint32_t param) {
  std::string data;
  for (const std::string& text : texts) {
    data.append(text);
    data.push_back('\0');
  }
  AddRawRecord(kind, data.data(), data.size(), param);
}

void TUndoChanges::AddRawRecord(TUndoKind kind, const void* data, std::size_t length,
                                std::uint32_t param) {
  // Both limits are checked before anything is stored, so a refused record leaves the list as it
  // was. This one also keeps the 16-bit DataLength exact when saving.
  if (length > kMaxUndoDataLength) {
    throw Exception("反安装记录太长");
  }
  CheckRoom();
  TUndoRecord record;
  record.Param = param;
  record.Kind = kind;
  record.Data.assign(static_cast<const char*>(data), length);
  records_.push_back(std::move(record));
}

void TUndoChanges::CheckRoom(std::size_t records) const {
  // Compared by subtraction, because adding a huge `records` to the size could wrap around and
  // pass.
  if (records > kMaxUndoRecords - records_.size()) {
    throw Exception("反安装记录太多");
  }
}

void TUndoChanges::Clear() {
  records_.clear();
  appTitle_.clear();
  adminInstall_ = false;
}

void TUndoChanges::SaveToFile(ByteSink& sink) const {
  TUndoLogHeader header;
  // Clearing the whole header also sets the fields not assigned below, so a new log starts with no
  // played records and no resume flags.
  std::memset(&header, 0, sizeof header);
  // Holds the place until the record count is known. The signature is written last, so a save that
  // fails among the records leaves a log without it.
  sink.Write(&header, sizeof header);

  std::size_t count = 0;
  for (const TUndoRecord& record : records_) {
    TUndoRecordHeader r;
    std::memset(&r, 0, sizeof r);
    r.Param = record.Param;
    r.Kind = record.Kind;
    r.DataLength = static_cast<std::uint16_t>(record.Data.size());
    sink.Write(&r, sizeof r);
    sink.Write(record.Data.data(), record.Data.size());
    ++count;
  }

  std::memcpy(header.Signature, kUndoLogSignature, sizeof header.Signature);
  header.RecordCount = static_cast<std::uint16_t>(count);
  // Longer titles are cut to the 63 bytes ReadUndoLog accepts: one of 80 bytes keeps its first 63.
  const std::size_t titleLength = appTitle_.size() < 63 ? appTitle_.size() : 63;
  header.TitleLength = static_cast<std::uint8_t>(titleLength);
  std::memcpy(header.Title, appTitle_.data(), titleLength);
  header.AdminInstall = adminInstall_ ? 1 : 0;
  // Absolute position, so the log must start at the beginning of the sink.
  sink.Seek(0);
  sink.Write(&header, sizeof header);
}

void TUndoChanges::SaveToFile(const std::string& fileName) const {
  StdFile file(fileName, StdFile::Mode::kCreate);
  SaveToFile(file);
  // Closed here so that a failing last flush raises instead of passing unnoticed in the
  // destructor.
  file.Close();
}

void TSimpleStringList::Add(std::string_view text) {
  // items_.size() is the capacity and count_ the number in use; the ninth text grows the list from
  // 8 slots to 16.
  if (count_ == items_.size()) {
    SetCapacity(items_.size() + 8);
  }
  items_[count_] = std::string(text);
  ++count_;
}

void TSimpleStringList::AddIfMissing(std::string_view text) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (items_[i] == text) {
      return;
    }
  }
  Add(text);
}

void TSimpleStringList::SetCapacity(std::size_t capacity) {
  items_.resize(capacity);
  // A smaller capacity drops the texts at the end. count_ must follow, or Add would miss its test
  // for a full list and write outside items_.
  if (count_ > capacity) {
    count_ = capacity;
  }
}

void TSimpleStringList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  count_ = 0;
}

// Reads strictly forward from the start of the log, so any ByteSource will do, and returns a log
// only when all of it fits together. Each header field is checked before it is used.
TUndoLogFile ReadUndoLog(ByteSource& source) {
  std::uint64_t offset = 0;
  TUndoLogHeader header;
  ReadAt(source, offset, &header, sizeof header, "the header");
  if (std::memcmp(header.Signature, kUndoLogSignature, sizeof header.Signature) != 0) {
    RaiseDamaged(0, "the signature is wrong");
  }
  if (header.TitleLength > sizeof header.Title) {
    RaiseDamaged(10, "the title length " + std::to_string(header.TitleLength) + " is above 63");
  }
  TUndoLogFile log;
  log.AppTitle.assign(header.Title, header.TitleLength);
  log.AdminInstall = header.AdminInstall != 0;
  // Equal counts are valid: every record has then been played.
  if (header.PlayedRecords > header.RecordCount) {
    RaiseDamaged(75, "the played count " + std::to_string(header.PlayedRecords) +
                         " is above the record count " + std::to_string(header.RecordCount));
  }
  if ((header.ResumeFlags & ~kResumeSharedCountLowered) != 0) {
    RaiseDamaged(77, "unknown resume flags " + std::to_string(header.ResumeFlags));
  }
  log.Progress.PlayedRecords = header.PlayedRecords;
  log.Progress.ResumeFlags = header.ResumeFlags;
  // Records are appended as they are read; the count alone reserves nothing.
  for (std::uint32_t i = 0; i < header.RecordCount; ++i) {
    const std::uint64_t recordOffset = offset;
    TUndoRecordHeader r;
    ReadAt(source, offset, &r, sizeof r, "a record header");
    if (r.DataLength > kMaxUndoDataLength) {
      // DataLength lies 13 bytes into the record header, so a bad length in a record at 200 is
      // reported at 213.
      RaiseDamaged(recordOffset + 13,
                   "the data length " + std::to_string(r.DataLength) + " is above 64985");
    }
    TUndoRecord record;
    record.Param = r.Param;
    // Taken over unchecked: a kind above kLastUndoKind does not make the log damaged, and
    // UndoKindName answers null for it.
    record.Kind = r.Kind;
    record.Data.resize(r.DataLength);  // at most 64985 bytes
    ReadAt(source, offset, &record.Data[0], record.Data.size(), "the data of a record");
    log.Records.push_back(std::move(record));
  }
  char extra;
  // The log must end exactly here; one more readable byte means the record count and the contents
  // disagree.
  if (source.Read(&extra, 1) != 0) {
    RaiseDamaged(offset,
                 "bytes follow the last of the " + std::to_string(header.RecordCount) + " records");
  }
  return log;
}

// Overwrites three bytes in place: the played count, low byte first, then the flags. A count of
// 300 is stored as 0x2C, 0x01. The sink must already hold the log; a StdFile opened with kCreate
// would have emptied it.
void WriteUndoLogProgress(ByteSink& sink, const TUndoLogProgress& progress) {
  unsigned char bytes[3] = {static_cast<unsigned char>(progress.PlayedRecords & 0xFF),
                            static_cast<unsigned char>(progress.PlayedRecords >> 8),
                            progress.ResumeFlags};
  static_assert(offsetof(TUndoLogHeader, PlayedRecords) == kUndoLogProgressOffset,
                "progress lies at offset 75");
  sink.Seek(kUndoLogProgressOffset);
  sink.Write(bytes, sizeof bytes);
}

}  // namespace qz
