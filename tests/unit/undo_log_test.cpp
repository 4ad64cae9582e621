/*
 * Pins the undo log's byte layout and its way to a file and back: TUndoChanges collects records,
 * SaveToFile writes them, and ReadUndoLog parses them or raises EFormatError. The header takes 78
 * bytes: signature at 0, record count at 8, title length at 10, title at 11, admin flag at 74,
 * played count at 75 and resume flags at 77. Each record has a 15-byte head followed by its data.
 * The uninstaller's progress is written into a finished header later, without touching the
 * records. TSimpleStringList is tested separately at the end.
 */
#include "core/format/undo_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "sample_setup.h"

namespace qz {
namespace {

// Saves into memory, so that the tests can look at single bytes or damage a copy before reading it
// back.
std::string Saved(const TUndoChanges& log) {
  MemorySink sink;
  log.SaveToFile(sink);
  return sink.Bytes();
}

TEST(UndoLogTest, EmptyLogIsExactly78Bytes) {
  TUndoChanges log("App", false);
  const std::string file = Saved(log);
  // The checks below index into the bytes, so a wrong size has to end the test here.
  ASSERT_EQ(file.size(), 78u);
  EXPECT_EQ(file.substr(0, 8), std::string("u109-32\x1A"));
  EXPECT_EQ(file.substr(8, 2), std::string(2, '\0'));
  EXPECT_EQ(file[10], 3);
  EXPECT_EQ(file.substr(11, 3), "App");
  EXPECT_EQ(file.substr(14), std::string(64, '\0'));  // rest of title, flag, reserved

  const std::string path = ::testing::TempDir() + "qz_empty_log.dat";
  log.SaveToFile(path);
  StdFile written(path, StdFile::Mode::kRead);
  EXPECT_EQ(written.Size(), 78u);
  // Windows does not normally delete a file that is still open, so the handle is closed first.
  written.Close();
  std::remove(path.c_str());
}

TEST(UndoLogTest, HeaderAndRecordLayout) {
  TUndoChanges log(std::string(70, 'T'), true);
  // Each text is stored with a zero byte behind it, so the empty second text still takes one byte:
  // 10 + 1 + 1 = 12.
  log.AddRecord(ukRemoveFile, {"C:\\G\\A.LNK", ""}, ufShellNotify);
  const std::string file = Saved(log);
  EXPECT_EQ(static_cast<unsigned char>(file[10]), 63);  // title cut to 63 bytes
  EXPECT_EQ(file.substr(11, 63), std::string(63, 'T'));
  EXPECT_EQ(file[74], 1);
  EXPECT_EQ(file[8], 1);
  // Record: links 0, Param, Kind, DataLength = path + 2 zero bytes.
  const std::string record = file.substr(78);
  EXPECT_EQ(record.substr(0, 8), std::string(8, '\0'));
  // Numbers are stored low byte first, so a small Param shows up in the first of its four bytes.
  EXPECT_EQ(record[8], ufShellNotify);
  EXPECT_EQ(record[12], ukRemoveFile);
  EXPECT_EQ(static_cast<unsigned char>(record[13]), 10 + 2);
  EXPECT_EQ(record.substr(15), std::string("C:\\G\\A.LNK\0\0", 12));
}

TEST(UndoLogTest, RoundTripKeepsOrder) {
  const TUndoChanges log = testing::MakeSampleUndoLog();
  const std::string file = Saved(log);
  MemorySource source(file);
  const TUndoLogFile read = ReadUndoLog(source);
  EXPECT_EQ(read.AppTitle, "示例程序");
  EXPECT_TRUE(read.AdminInstall);
  ASSERT_EQ(read.Records.size(), kLastUndoKind + 1u);
  for (std::size_t i = 0; i < read.Records.size(); ++i) {
    // Comparing Kind with the index works because the sample log holds one record of each kind, in
    // the order of their values.
    EXPECT_EQ(read.Records[i].Kind, i);  // oldest first
    EXPECT_EQ(read.Records[i].Data, log.Records()[i].Data);
    EXPECT_EQ(read.Records[i].Param, log.Records()[i].Param);
  }
  // The empty first text must survive the split, or the later texts would move to the wrong
  // places.
  EXPECT_EQ(read.Records[3].Texts(), (std::vector<std::string>{"", "Sample", "Path"}));
}

TEST(UndoLogTest, ClearAndReuse) {
  TUndoChanges log = testing::MakeSampleUndoLog();
  log.Clear();
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(log.AppTitle(), "");
  EXPECT_FALSE(log.AdminInstall());
  log.AddRecord(ukRemoveDirectory, {"D"}, udShellNotify);
  const std::string file = Saved(log);
  // Header, one record head, and "D" with its zero byte: 78 + 15 + 2 = 95.
  EXPECT_EQ(file.size(), 78u + 15u + 2u);
  EXPECT_EQ(file[10], 0);
}

// The message of the Exception `action` raises, or "<none>".
template <typename Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<none>";
}

TEST(UndoLogTest, LimitsAreRefusedNotCut) {
  TUndoChanges log("A", false);
  const std::string big(kMaxUndoDataLength, 'd');
  // A raw record of exactly kMaxUndoDataLength bytes is accepted. AddRecord below appends a zero
  // to the same text, which makes it one byte too long, and the refusal must leave the list as it
  // was.
  log.AddRawRecord(ukRemoveFile, big.data(), big.size(), 0);
  // 64986 bytes with the zero.
  EXPECT_EQ(ErrorOf([&] { log.AddRecord(ukRemoveFile, {big}, 0); }), "反安装记录太长");
  EXPECT_EQ(log.Records().size(), 1u);
  // Counting starts at 2 because one record is already in and one place is to stay free:
  // kMaxUndoRecords - 1 records are held after the loop.
  for (std::size_t i = 2; i < kMaxUndoRecords; ++i) {
    log.AddRawRecord(ukRemoveDirectory, "", 0, 0);
  }
  EXPECT_EQ(ErrorOf([&] { log.CheckRoom(); }), "<none>");  // room for the last one
  // A step that will write two records asks for both at once.
  EXPECT_EQ(ErrorOf([&] { log.CheckRoom(2); }), "反安装记录太多");
  log.AddRawRecord(ukRemoveDirectory, "", 0, 0);
  // Full: the steps ask before they change anything, and adding fails.
  EXPECT_EQ(ErrorOf([&] { log.CheckRoom(); }), "反安装记录太多");
  EXPECT_EQ(ErrorOf([&] { log.AddRawRecord(ukRemoveDirectory, "", 0, 0); }), "反安装记录太多");
  const std::string file = Saved(log);
  MemorySource source(file);
  // The largest record and the highest count must also pass the reader, so that whatever can be
  // written can be read back.
  const TUndoLogFile read = ReadUndoLog(source);
  EXPECT_EQ(read.Records.size(), kMaxUndoRecords);
  EXPECT_EQ(read.Records[0].Data.size(), kMaxUndoDataLength);
}

// A sink that fails once it has taken `limit` bytes.
class FailingSink : public MemorySink {
 public:
  explicit FailingSink(std::size_t limit) : limit_(limit) {}
  void Write(const void* buffer, std::size_t count) override {
    // The check comes before the bytes are passed on, so a refused write leaves no part of itself
    // behind. It goes by position, so rewriting the header at the start would still succeed.
    if (Position() + count > limit_) {
      throw EInOutError("disk full");
    }
    MemorySink::Write(buffer, count);
  }

 private:
  std::size_t limit_;
};

TEST(UndoLogTest, InterruptedWriteLeavesNoValidLog) {
  const TUndoChanges log = testing::MakeSampleUndoLog();
  FailingSink sink(200);
  EXPECT_THROW(log.SaveToFile(sink), EInOutError);
  ASSERT_GE(sink.Bytes().size(), 78u);
  // The header is still all zeros after the failure at 200 bytes: its real content is written only
  // after the records. A log cut short therefore has no signature, and ReadUndoLog refuses it.
  EXPECT_EQ(sink.Bytes().substr(0, 78), std::string(78, '\0'));
  MemorySource source(sink.Bytes());
  EXPECT_THROW(ReadUndoLog(source), EFormatError);
}

TEST(UndoLogTest, DamagedLogsNameTheOffset) {
  const std::string good = Saved(testing::MakeSampleUndoLog());
  struct Case {
    const char* name;
    std::string file;
    const char* offset;
  };
  // Most rows start as a copy of the good file and are damaged below by index, so the order of the
  // rows must match those indices. An entry such as "offset 10:" pins the position; a plain
  // "offset" only asks that some position is named.
  std::vector<Case> cases = {
      {"truncated header", good.substr(0, 50), "offset 50:"},
      {"last record cut", good.substr(0, good.size() - 1), "offset"},
      {"count one too high", good, "offset"},
      {"count one too low", good, "bytes follow"},
      {"title length 64", good, "offset 10:"},
      {"played count above the record count", good, "offset 75:"},
      {"DataLength past the end", good, "offset"},
      {"DataLength above 64985", good, "offset 91:"},
      {"unknown resume flag", good, "offset 77:"},
  };
  const char count = kLastUndoKind + 1;  // one record of each kind
  cases[2].file[8] = count + 1;
  cases[3].file[8] = count - 1;
  cases[4].file[10] = 64;
  cases[5].file[75] = count + 1;
  // Leaves the header and one bare record head, 93 bytes, whose length field then promises data
  // that is not there.
  cases[6].file.resize(78 + 15);
  cases[6].file[8] = 1;
  cases[6].file[78 + 13] = 100;
  // Both length bytes become 0xFF, which gives 65535. The error names the length field itself: 78
  // + 13 = 91.
  cases[7].file[78 + 13] = '\xFF';
  cases[7].file[78 + 14] = '\xFF';
  cases[8].file[77] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    try {
      ReadUndoLog(source);
      ADD_FAILURE() << "accepted";
    } catch (const EFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.offset), std::string::npos) << e.what();
    }
  }
}

// A newer setup may write kinds this version does not know: the record is
// kept for the playback to pass over, and the records around it stay.
TEST(UndoLogTest, UnknownKindIsKept) {
  TUndoChanges log("App", false);
  log.AddRecord(ukRemoveDirectory, {"C:\\APP"}, 0);
  log.AddRecord(static_cast<TUndoKind>(200), {"future"}, 7);
  log.AddRecord(ukRemoveFile, {"C:\\APP\\A.EXE", ""}, 0);
  const std::string file = Saved(log);
  MemorySource source(file);
  const TUndoLogFile read = ReadUndoLog(source);
  ASSERT_EQ(read.Records.size(), 3u);
  // DataLength tells where a record ends whatever its kind, so the reader can step over data it
  // cannot interpret and still find the next record.
  EXPECT_EQ(read.Records[1].Kind, 200);
  EXPECT_EQ(read.Records[1].Param, 7u);
  EXPECT_EQ(read.Records[2].Texts()[0], "C:\\APP\\A.EXE");
}

// The uninstaller's progress lies in the header's last three bytes and
// reads back; a fresh log has none.
TEST(UndoLogTest, ProgressWrittenIntoTheHeaderReadsBack) {
  const std::string good = Saved(testing::MakeSampleUndoLog());
  {
    MemorySource source(good);
    const TUndoLogFile fresh = ReadUndoLog(source);
    EXPECT_EQ(fresh.Progress.PlayedRecords, 0);
    EXPECT_EQ(fresh.Progress.ResumeFlags, 0);
  }
  MemorySink sink;
  // The sink now stands at the end of a complete log. WriteUndoLogProgress has to go back to byte
  // 75 by itself; appending would change the size checked below.
  sink.Write(good.data(), good.size());
  TUndoLogProgress progress;
  // Two different bytes reveal the order: 0x0102 must be stored as 02 01, followed by the flag
  // byte 01.
  progress.PlayedRecords = 0x0102;
  progress.ResumeFlags = kResumeSharedCountLowered;
  WriteUndoLogProgress(sink, progress);
  EXPECT_EQ(sink.Bytes().size(), good.size());
  EXPECT_EQ(sink.Bytes().substr(75, 3), std::string("\x02\x01\x01", 3));
  EXPECT_EQ(sink.Bytes().substr(0, 75), good.substr(0, 75));

  // 0x0102 is 258, more than the sample has records, and ReadUndoLog refuses such a count. A small
  // value is needed before the log can be read back.
  progress.PlayedRecords = 2;
  WriteUndoLogProgress(sink, progress);
  MemorySource source(sink.Bytes());
  const TUndoLogFile read = ReadUndoLog(source);
  EXPECT_EQ(read.Progress.PlayedRecords, 2);
  EXPECT_EQ(read.Progress.ResumeFlags, kResumeSharedCountLowered);
  EXPECT_EQ(read.Records.size(), testing::MakeSampleUndoLog().Records().size());
}

TEST(SimpleStringListTest, GrowsByEightAndAddsMissingOnly) {
  TSimpleStringList list;
  EXPECT_EQ(list.Capacity(), 0u);
  list.Add("a");
  EXPECT_EQ(list.Capacity(), 8u);
  // Together with "a" this makes nine entries; the ninth no longer fits in 8 places and raises the
  // capacity to 16.
  for (int i = 0; i < 8; ++i) {
    list.Add("x");
  }
  EXPECT_EQ(list.Count(), 9u);
  EXPECT_EQ(list.Capacity(), 16u);
  list.AddIfMissing("a");
  list.AddIfMissing("A");  // differs in case only: added
  EXPECT_EQ(list.Count(), 10u);
  EXPECT_EQ(list[9], "A");
  // An explicit capacity is taken as given and not rounded up to a multiple of eight.
  list.SetCapacity(20);
  EXPECT_EQ(list.Capacity(), 20u);
  // Unlike std::vector::clear, Clear also gives up the capacity.
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 0u);
}

}  // namespace
}  // namespace qz
