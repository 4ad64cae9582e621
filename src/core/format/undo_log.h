// The record of every change the installation makes, and the uninstall log
// file it becomes when the installation succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/stream.h"

namespace qz {

// Signature of the uninstall log: "u109-32" + 0x1A.
inline constexpr char kUndoLogSignature[8] = {'u', '1', '0', '9', '-', '3', '2', '\x1A'};

enum TUndoKind : std::uint8_t {
  ukRemoveDirectory = 0,
  ukRemoveFile = 1,
  ukRemoveProgramItem = 2,
  ukRemoveIniValue = 3,
  ukRemoveIniSection = 4,
  ukRemoveRegKeyTree = 5,
  ukBlankRegDefault = 6,
  ukRemoveEmptyRegKey = 7,
  ukRemoveRegValue = 8,
  // Texts: a file's path, and the name its earlier contents were moved
  // aside to when the installation replaced it.  A rollback moves them back
  // under the file's name; the uninstaller deletes a copy that is still
  // there.  Playbacks that predate this kind pass over it, which is right
  // for them too: the copy is gone once the installation has completed.
  ukRestoreFile = 9,
  // The kinds below stand for what the installation met in place of what
  // it made, and are written instead of the removal the item asks for.
  // Uninstallers that know only kinds 0 to 9 pass over them and leave what
  // was there.
  //
  // Root key; subkey path; value name; then, when the value was there, its
  // type in decimal and its data in hexadecimal.  Written before a
  // registry item with a removal flag writes a value into a key that was
  // there before the run: a rollback writes the old value back, or deletes
  // the value when there was none (never the key); an uninstall deletes a
  // value that was not there and leaves one that was.
  ukRestoreRegValue = 10,
  // 0; INI file path (empty = WIN.INI); section; key; then, when the entry
  // was there, its value.  Written before an INI item with a removal flag
  // writes into a section that was there before the run; played back like
  // ukRestoreRegValue.
  ukRestoreIniValue = 11,
  // File flags (ufShellNotify); file path; the file's old contents in
  // hexadecimal; its last write time (the FILETIME's 8 bytes in
  // hexadecimal).  Written before a shell link of the installation
  // replaces a file that was there: a rollback puts the old file back, and
  // so does an uninstall while a file of that name is there.
  ukRestoreLink = 12,
  // 0; group name; item name; the AddItem command that makes the old item
  // again.  Written before a Program Manager item of the installation
  // replaces one of the same name: a rollback, and an uninstall while the
  // installation's item is there, put the old item back in its place.
  ukRestoreProgramItem = 13,
};
inline constexpr std::uint8_t kLastUndoKind = ukRestoreProgramItem;

// Name of a kind, nullptr for a value above kLastUndoKind.
const char* UndoKindName(std::uint8_t kind);

// Param of ukRemoveDirectory.
inline constexpr std::uint32_t udShellNotify = 1;

// Param bits of ukRemoveFile.
enum TUndoFileFlag : std::uint32_t {
  ufPreexisting = 1,
  ufUninstallOnly = 2,
  ufSharedCount = 4,
  ufComServer = 8,
  ufShellNotify = 16,
};

// Limits of the file format: the record count is 16 bits, and a record's
// data never exceed 64985 bytes.
inline constexpr std::size_t kMaxUndoRecords = 65535;
inline constexpr std::size_t kMaxUndoDataLength = 64985;

#pragma pack(push, 1)
// TUndoRecord, the same layout in memory and in the file:
//  0  4  Prev        link, no information in the file
//  4  4  Next        link, no information in the file
//  8  4  Param       by Kind: file flags, root key, udShellNotify
// 12  1  Kind        TUndoKind
// 13  2  DataLength  uint16, at most 64985
// 15  …  Data        the texts, each followed by one zero byte
struct TUndoRecordHeader {
  std::uint32_t Prev;
  std::uint32_t Next;
  std::uint32_t Param;
  std::uint8_t Kind;
  std::uint16_t DataLength;
};

// Uninstall log header:
//  0   8  signature     "u109-32" + 0x1A
//  8   2  record count  uint16
// 10  64  AppTitle      length byte (0..63) + 63 bytes, zero behind the text
// 74   1  admin flag    1 or 0
// 75   2  played        uint16: records the uninstaller has played back,
//                       counted from the last one (setup writes 0)
// 77   1  resume flags  bit 0: the shared-use count of the newest record
//                       not yet played back is already lowered (setup
//                       writes 0)
struct TUndoLogHeader {
  char Signature[8];
  std::uint16_t RecordCount;
  std::uint8_t TitleLength;
  char Title[63];
  std::uint8_t AdminInstall;
  std::uint16_t PlayedRecords;
  std::uint8_t ResumeFlags;
};
#pragma pack(pop)

static_assert(sizeof(TUndoRecordHeader) == 15, "TUndoRecord header is 15 bytes");
static_assert(sizeof(TUndoLogHeader) == 78, "uninstall log header is 78 bytes");

// One record: its header fields and its data bytes.
struct TUndoRecord {
  std::uint32_t Param = 0;
  std::uint8_t Kind = 0;
  std::string Data;  // DataLength is Data.size()

  // The data split into its texts at the zero bytes; bytes behind the last
  // zero byte, if any, form one more text.
  std::vector<std::string> Texts() const;
};

// The changes of one installation, oldest first.  The chain of the format is
// a vector here: the link words carry no information for any reader, so the
// file gets 0 in both.
class TUndoChanges {
 public:
  TUndoChanges(std::string appTitle, bool adminInstall)
      : appTitle_(std::move(appTitle)), adminInstall_(adminInstall) {}

  // Appends a record whose data are the texts, each followed by one zero
  // byte.
  void AddRecord(TUndoKind kind, const std::vector<std::string>& texts, std::uint32_t param);
  // Appends a record with the given data.  Data longer than 64985 bytes, or
  // a 65536th record, raise an Exception and change nothing: the log could
  // not hold them, and cutting a record would lose the end of its texts
  // (the playback would then act on a wrong path).
  void AddRawRecord(TUndoKind kind, const void* data, std::size_t length, std::uint32_t param);
  // Raises the Exception of a full log unless `records` more records fit.
  // A step calls it, with all it will record, before it changes the
  // system, so that a full log fails the step with nothing changed rather
  // than leave a change without a record.
  void CheckRoom(std::size_t records = 1) const;
  // Drops every record; the title becomes empty and AdminInstall false.
  void Clear();
  // Writes the uninstall log.  The header is written as 78 zero bytes first
  // and completed only after the last record, so an interrupted write never
  // leaves a file that passes as a valid log.  Raises EInOutError.
  void SaveToFile(ByteSink& sink) const;
  void SaveToFile(const std::string& fileName) const;

  const std::vector<TUndoRecord>& Records() const { return records_; }
  const std::string& AppTitle() const { return appTitle_; }
  bool AdminInstall() const { return adminInstall_; }

 private:
  std::vector<TUndoRecord> records_;
  std::string appTitle_;
  bool adminInstall_;
};

// A minimal list of texts for the playback.
class TSimpleStringList {
 public:
  // Grows the capacity by 8 slots when full.
  void Add(std::string_view text);
  // Adds `text` unless an equal text (byte-exact) is stored.
  void AddIfMissing(std::string_view text);
  // Resizes to `capacity` slots; texts in slots that go are dropped.
  void SetCapacity(std::size_t capacity);
  void Clear();

  std::size_t Count() const { return count_; }
  std::size_t Capacity() const { return items_.size(); }
  const std::string& operator[](std::size_t index) const { return items_.at(index); }

 private:
  std::vector<std::string> items_;  // all slots; the first count_ are in use
  std::size_t count_ = 0;
};

// Resume flag of the header: the newest record not yet played back is a
// shared file whose count was already lowered by an interrupted run.
inline constexpr std::uint8_t kResumeSharedCountLowered = 1;
inline constexpr std::uint64_t kUndoLogProgressOffset = 75;

// How far an uninstaller got with a log: the records played back, counted
// from the last one, and the resume flags.  Setup writes both as zero; the
// uninstaller updates them after every record, so a run that was stopped
// part-way goes on where it stopped.
struct TUndoLogProgress {
  std::uint16_t PlayedRecords = 0;
  std::uint8_t ResumeFlags = 0;
};

// An uninstall log as read back.  Records holds every record of the file,
// played ones included.
struct TUndoLogFile {
  std::string AppTitle;
  bool AdminInstall = false;
  TUndoLogProgress Progress;
  std::vector<TUndoRecord> Records;
};

// Reads a whole uninstall log and checks that it holds together: the
// signature, a title length of at most 63, exactly the counted records,
// every DataLength within 64985 and within the file, nothing behind the
// last record, a played count within the record count and known resume
// flags.  A record of a kind above kLastUndoKind is kept: a newer setup may write kinds
// this version does not know, and the playback passes over them.  Raises
// EFormatError naming the offset.
TUndoLogFile ReadUndoLog(ByteSource& source);

// Writes `progress` into the header of the log open in `sink` (3 bytes at
// offset 75, one write).
void WriteUndoLogProgress(ByteSink& sink, const TUndoLogProgress& progress);

}  // namespace qz
