// The INI, registry and uninstall-delete steps: what they write, the undo
// records they add, and their Retry/Ignore/Abort boxes.
#include "engine/ini_reg_steps.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/silent_abort.h"
#include "engine/setup_state.h"
#include "install_test_support.h"
#include "win/registry.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::Describe;
using test::Dword;
using test::FillUndoLog;
using test::Ini;
using test::IniValue;
using test::kHKCU;
using test::QueryValue;
using test::Reg;
using test::RegString;
using test::RegValue;
using test::ScratchDir;
using test::Sz;

// Runs the three steps on a scratch folder and the real registry, then compares what was written,
// the undo records as Describe prints them, and the boxes that BoxRecorder caught. A test queues
// the user's choices in boxes_.answers before the call, one for each box it expects; context_
// carries the undo log, the progress and the cancel state. Items that need an undo record must
// fail before they change anything when the log is full. Abort leaves a step as SilentAbort, while
// Ignore goes on with the next item.
constexpr char kHint[] = "单击\"重试\"再尝试, \"忽略\"放弃这个项目, 或\"中止\"取消安装.";

class IniStepTest : public ::testing::Test {
 protected:
  void SetUp() override { qz::Setup().AppDir = app_.Path(); }
  // An item with no file name is written to win.ini, outside the scratch folder. Passing null as
  // the key deletes the whole section there.
  void TearDown() override { WriteProfileStringA("QzTestSection", nullptr, nullptr); }
  // Declared before file_, whose initializer uses it; members are initialized in the order of
  // their declaration.
  ScratchDir app_{"ini"};
  std::string file_ = app_ / "t.ini";
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(IniStepTest, WritesItemsWithTheRecordsTheirFlagsAskFor) {
  const std::vector<TIniItem> items = {
      Ini("{app}\\t.ini", "S0", "K0", "{app}\\v", 0),
      Ini("{app}\\t.ini", "S1", "K1", "v1", ifRemoveKey),
      Ini("{app}\\t.ini", "S2", "K2", "v2", ifRemoveSection),
      Ini("{app}\\t.ini", "S3", "K3", "v3", ifRemoveKey | ifRemoveSection),
      Ini("", "QzTestSection", "K4", "v4", ifRemoveKey),
  };
  WriteIniItems(items, context_);
  EXPECT_EQ(IniValue(file_, "S0", "K0"), app_ / "v");
  EXPECT_EQ(IniValue(file_, "S3", "K3"), "v3");
  EXPECT_EQ(IniValue("", "QzTestSection", "K4"), "v4");
  // S0 has no removal flag and leaves no record. S3 asks for both removals but gets only the key
  // record, 3, and not the section record, 4: the key flag wins. So five items give four records.
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "3 0 " + file_ + "|S1|K1",
                                        "4 0 " + file_ + "|S2",
                                        "3 0 " + file_ + "|S3|K3",
                                        "3 0 |QzTestSection|K4",
                                    }));
  // One cancel check for each of the five items.
  EXPECT_EQ(context_.cancelChecks, 5);
  EXPECT_EQ(context_.progress, 1000u);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// An entry that was never written has nothing to take back: a removal
// record would delete at uninstall an entry that someone else made.
TEST_F(IniStepTest, FailingWriteRetriedThenIgnoredRecordsNothing) {
  const std::string bad = app_ / "missing\\x.ini";
  // The folder does not exist, so the write fails, is tried again and fails again: one item uses
  // up both answers and shows two boxes.
  boxes_.answers = {IDRETRY, IDIGNORE};
  WriteIniItems({Ini("{app}\\missing\\x.ini", "S", "K", "V", ifRemoveKey)}, context_);
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "在文件 " + bad + " 建立 INI 项目出错\r\n\r\n" + kHint);
  EXPECT_EQ(boxes_.boxes[0].caption, "Error");
  EXPECT_EQ(boxes_.boxes[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_ABORTRETRYIGNORE));
  // The second of the Abort, Retry and Ignore buttons is Retry, so pressing Enter neither ends the
  // setup nor skips the item.
  EXPECT_EQ(boxes_.boxes[0].flags & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_TRUE(context_.log.Records().empty());
}

TEST_F(IniStepTest, AbortAndCancelEndTheStep) {
  boxes_.answers = {IDABORT};
  EXPECT_THROW(WriteIniItems({Ini("{app}\\missing\\x.ini", "S", "K", "V", ifRemoveKey)}, context_),
               SilentAbort);
  EXPECT_TRUE(context_.log.Records().empty());
  // The aborted item does not count towards the progress.
  EXPECT_EQ(context_.progress, 0u);

  context_.cancelled = true;
  EXPECT_THROW(
      WriteIniItems({Ini("{app}\\t.ini", "S", "K", "V", 0), Ini("{app}\\t.ini", "S", "K2", "V", 0)},
                    context_),
      SilentAbort);
  // The cancel takes effect between items: the first entry is already written when the step ends,
  // and the second is never reached.
  EXPECT_EQ(IniValue(file_, "S", "K"), "V");
  EXPECT_EQ(IniValue(file_, "S", "K2"), "<missing>");
}

TEST_F(IniStepTest, AFullUndoLogFailsTheStepBeforeTheEntryIsWritten) {
  // The INI step lets the error of a full log out as an exception. The registry step shows the
  // same error in its retry box, as a later test expects.
  FillUndoLog(context_.log);
  try {
    WriteIniItems({Ini("{app}\\t.ini", "S", "Plain", "v", 0),
                   Ini("{app}\\t.ini", "S", "Recorded", "v", ifRemoveKey)},
                  context_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "反安装记录太多");
  }
  EXPECT_EQ(IniValue(file_, "S", "Plain"), "v");  // needs no record
  EXPECT_EQ(IniValue(file_, "S", "Recorded"), "<missing>");
  EXPECT_EQ(context_.log.Records().size(), kMaxUndoRecords);
}

// Keys of these tests lie below Software\QzTest, the tree that TearDown deletes, so nothing is
// left for the next test to find as a key that was there before.
constexpr char kBase[] = "Software\\QzTest\\Steps";

class RegistryStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::Setup().AppDir = "C:\\App";
    // The failure test uses {group} in a key name and expects an error box for it, so no group
    // name may be left over from another test.
    qz::Setup().GroupName.clear();
  }
  void TearDown() override {
    DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest");
    DeleteRegKeyTree(HKEY_LOCAL_MACHINE, "Software\\QzTest");
  }
  std::string Key(const char* name) const { return std::string(kBase) + "\\" + name; }
  RegValue Value(const char* key, const char* name) const {
    return QueryValue(HKEY_CURRENT_USER, Key(key), name);
  }
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(RegistryStepTest, WritesEveryKindWithTheFirstRecordThatApplies) {
  TRegItem number = Reg(kHKCU, Key("Number"), "N", vkNumber, 0);
  number.SetValueNumber(0x01020304);
  TRegItem emptyBinary = Reg(kHKCU, Key("Binary"), "B0", vkBinary, rgRemoveValue);
  emptyBinary.SetValueBinary("");
  TRegItem binary = Reg(kHKCU, Key("Binary"), "B3", vkBinary, 0);
  // The length is given because the data starts with a zero byte; built from the bare literal, the
  // string would end there and be empty.
  binary.SetValueBinary(std::string("\x00\x01\xFF", 3));
  TRegItem machine = RegString("Software\\QzTest\\Machine", "M", "m", rgRemoveKeyTree);
  // The value of HKEY_LOCAL_MACHINE, which shows up in the expected record as decimal 2147483650.
  machine.RootKey = 0x80000002;
  const std::vector<TRegItem> items = {
      Reg(kHKCU, Key("Bare"), "ignored", vkNone, rgRemoveValue),
      RegString(Key("{app}"), "{app}", "{app}\\x", rgRemoveValue),
      RegString(Key("Tree"), "S", "s", rgRemoveKeyTree),
      RegString(Key("Default"), "", "default", rgClearDefault),
      RegString(Key("All"), "A", "a", rgRemoveValue | rgRemoveKeyTree | rgClearDefault),
      RegString(Key("TreeDefault"), "T", "t", rgRemoveKeyTree | rgClearDefault),
      Reg(kHKCU, Key("KeyOnlyTree"), "", vkNone, rgRemoveKeyTree),
      RegString(Key("Expand"), "E", "%TEMP%\\{app}", 0, vkExpandString),
      number,
      emptyBinary,
      binary,
      machine,
  };
  WriteRegistryItems(items, context_);
  EXPECT_TRUE(test::KeyThere(HKEY_CURRENT_USER, Key("Bare")));
  // vkNone makes the key but writes no value, even though the item has a name. Its record is
  // accordingly 7 with the key alone, not 8 with a value name.
  EXPECT_EQ(Value("Bare", "ignored").data, "<missing>");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Key("C:\\App"), "C:\\App"),
            (RegValue{REG_SZ, Sz("C:\\App\\x")}));
  EXPECT_EQ(Value("Default", ""), (RegValue{REG_SZ, Sz("default")}));
  // Only the setup's own constant is replaced. %TEMP% is stored as it stands, since a
  // REG_EXPAND_SZ value is expanded by whoever reads it.
  EXPECT_EQ(Value("Expand", "E"), (RegValue{REG_EXPAND_SZ, Sz("%TEMP%\\C:\\App")}));
  EXPECT_EQ(Value("Number", "N"), (RegValue{REG_DWORD, Dword(0x01020304)}));
  EXPECT_EQ(Value("Binary", "B0"), (RegValue{REG_BINARY, ""}));
  EXPECT_EQ(Value("Binary", "B3"), (RegValue{REG_BINARY, std::string("\x00\x01\xFF", 3)}));
  EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, "Software\\QzTest\\Machine", "M").data, Sz("m"));
  const std::string hkcu = " 2147483649 ";
  // Each item leaves at most one record, chosen in the order value, key tree, default. "All" has
  // the three flags and gets 8; "TreeDefault" has the last two and gets 5. The three items without
  // flags leave none, so twelve items give nine records.
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "7" + hkcu + Key("Bare"),
                                        "8" + hkcu + Key("C:\\App") + "|C:\\App",
                                        "5" + hkcu + Key("Tree"),
                                        "6" + hkcu + Key("Default"),
                                        "8" + hkcu + Key("All") + "|A",
                                        "5" + hkcu + Key("TreeDefault"),
                                        "5" + hkcu + Key("KeyOnlyTree"),
                                        "8" + hkcu + Key("Binary") + "|B0",
                                        "5 2147483650 Software\\QzTest\\Machine",
                                    }));
  EXPECT_EQ(context_.progress, 1000u);
  // Unlike the INI step, the registry step does not ask whether the user has cancelled.
  EXPECT_EQ(context_.cancelChecks, 0);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// In a key that was there before the run, an item with a removal flag
// records how to put back the value it writes instead of its removal, and
// nothing when it writes nothing; in a key the step made, its removal.
TEST_F(RegistryStepTest, InAKeyThatWasThereOnlyTheWrittenValueIsRecorded) {
  // Written directly and not through the step, so that the key counts as one that was there before
  // the run.
  test::SetValue(HKEY_CURRENT_USER, Key("Keep"), "Old", REG_SZ, Sz("old"));
  test::SetValue(HKEY_CURRENT_USER, Key("Keep"), "Over", REG_DWORD, Dword(7));
  WriteRegistryItems({RegString(Key("Keep"), "Old", "new", rgKeepExisting | rgRemoveValue),
                      RegString(Key("Keep"), "Fresh", "new", rgKeepExisting),
                      RegString(Key("Keep"), "Over", "new", rgRemoveKeyTree),
                      RegString(Key("Keep"), "Added", "new", rgRemoveValue),
                      RegString(Key("StepMade"), "A", "a", 0),
                      RegString(Key("StepMade"), "B", "b", rgRemoveValue)},
                     context_);
  EXPECT_EQ(Value("Keep", "Old").data, Sz("old"));
  EXPECT_EQ(Value("Keep", "Fresh").data, Sz("new"));
  EXPECT_EQ(Value("Keep", "Over").data, Sz("new"));
  const std::string hkcu = " 2147483649 ";
  // "Old" is kept and so not written, and "Fresh" has no removal flag: neither leaves a record.
  // "Over" held the DWORD 7, recorded as type 4 with the bytes 07000000, low byte first; its tree
  // flag must not remove a key the user already had. "Added" had no earlier value, so its record
  // ends at the name. "StepMade" was made by the item before "B", in the same run, and still
  // counts as the step's own key.
  EXPECT_EQ(Describe(context_.log),
            (std::vector<std::string>{
                std::to_string(ukRestoreRegValue) + hkcu + Key("Keep") + "|Over|4|07000000",
                std::to_string(ukRestoreRegValue) + hkcu + Key("Keep") + "|Added",
                "8" + hkcu + Key("StepMade") + "|B",
            }));
}

TEST_F(RegistryStepTest, FailuresGoToTheRetryBox) {
  TRegItem damaged = Reg(kHKCU, Key("Damaged"), "D", vkBinary, rgRemoveValue);
  damaged.ValueData[0] = 253;  // more than the record holds
  const std::vector<TRegItem> items = {
      RegString(Key("Bad root"), "V", "v", rgRemoveValue),
      damaged,
      RegString(Key("{group}"), "V", "v", rgRemoveValue),
      RegString(Key("Good"), "V", "v", rgRemoveValue),
  };
  std::vector<TRegItem> withBadRoot = items;
  withBadRoot[0].RootKey = 0x12345678;
  // Four answers for three failing items: the bad root is retried once and then ignored, the
  // damaged value and the {group} key are ignored at once. The last item succeeds without a box.
  boxes_.answers = {IDRETRY, IDIGNORE, IDIGNORE, IDIGNORE};
  WriteRegistryItems(withBadRoot, context_);
  ASSERT_EQ(boxes_.boxes.size(), 4u);
  const std::string bad = "建立注册表键 " + Key("Bad root") + " 出错.\r\n\r\n" + kHint;
  EXPECT_EQ(boxes_.boxes[0].text, bad);
  EXPECT_EQ(boxes_.boxes[1].text, bad);
  EXPECT_EQ(boxes_.boxes[1].flags & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  // The text tells how far the item got: here the key could be made and only writing the value
  // failed, while the bad root fails at making the key.
  EXPECT_EQ(boxes_.boxes[2].text, "写入注册表键 " + Key("Damaged") + " 出错.\r\n\r\n" + kHint);
  EXPECT_EQ(boxes_.boxes[3].text, std::string("内部错误 C100.\r\n\r\n") + kHint);
  // Ignored items leave no record; a key made before the failing write stays.
  EXPECT_EQ(Describe(context_.log), std::vector<std::string>{"8 2147483649 " + Key("Good") + "|V"});
  EXPECT_TRUE(test::KeyThere(HKEY_CURRENT_USER, Key("Damaged")));

  boxes_.answers = {IDABORT};
  EXPECT_THROW(WriteRegistryItems(withBadRoot, context_), SilentAbort);
}

// Abort after a failing write: a key the item made goes at once (no record
// would let the rollback find it); a key that was there stays, with the
// record of the value as it was before the write (there was none).
TEST_F(RegistryStepTest, AbortTakesBackOnlyTheKeyTheFailingItemMade) {
  // The order matters: the first pass must leave neither key nor record behind, because the second
  // uses the same key name and the same log and expects exactly one record.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "key there before" : "key made by the item");
    if (existed) {
      test::SetValue(HKEY_CURRENT_USER, Key("Made"), "Other", REG_SZ, test::Sz("x"));
    }
    TRegItem damaged = Reg(kHKCU, Key("Made"), "D", vkBinary, rgRemoveValue);
    damaged.ValueData[0] = 253;  // more than the record holds
    boxes_.answers = {IDABORT};
    EXPECT_THROW(WriteRegistryItems({damaged}, context_), SilentAbort);
    EXPECT_EQ(test::KeyThere(HKEY_CURRENT_USER, Key("Made")), existed);
    // Nothing follows the value name "D" in the record, since the key held no such value before
    // the write.
    EXPECT_EQ(Describe(context_.log),
              existed ? std::vector<std::string>{std::to_string(ukRestoreRegValue) +
                                                 " 2147483649 " + Key("Made") + "|D"}
                      : std::vector<std::string>{});
  }
}

TEST_F(RegistryStepTest, AFullUndoLogFailsTheItemBeforeTheRegistryChanges) {
  FillUndoLog(context_.log);
  boxes_.answers = {IDIGNORE};
  WriteRegistryItems(
      {RegString(Key("Recorded"), "V", "v", rgRemoveValue), RegString(Key("Plain"), "V", "v", 0)},
      context_);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, std::string("反安装记录太多.\r\n\r\n") + kHint);
  // Not even the key is made, so the room in the log is checked before the first change to the
  // registry.
  EXPECT_FALSE(test::KeyThere(HKEY_CURRENT_USER, Key("Recorded")));
  EXPECT_EQ(Value("Plain", "V").data, Sz("v"));  // needs no record
  EXPECT_EQ(context_.log.Records().size(), kMaxUndoRecords);
}

TEST(UninstallDeleteStepTest, RecordsExpandedPathsForUninstallOnly) {
  qz::Setup().AppDir = "C:\\App";
  test::TestContext context;
  TUninstallDeleteItem a{};
  a.DeletePath.Assign("{app}\\data.dat");
  TUninstallDeleteItem b{};
  b.DeletePath.Assign("C:\\other.log");
  // Neither path has to exist, because the step only adds records. {app}\data.dat is recorded as
  // C:\App\data.dat, with the constant already replaced, so the uninstaller does not need to know
  // the folder; a path without constants goes in unchanged.
  RecordUninstallDeletes({a, b}, context);
  EXPECT_EQ(Describe(context.log),
            (std::vector<std::string>{"1 2 C:\\App\\data.dat|", "1 2 C:\\other.log|"}));
}

}  // namespace
}  // namespace qz
