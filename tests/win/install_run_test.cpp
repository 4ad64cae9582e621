// The installation run: the directory step, the steps in their order with
// their status texts, the saved uninstall log, and the rollback after a
// failure, a cancel or a log that cannot be saved.
#include "engine/install_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format/errors.h"
#include "core/format/stream.h"
#include "core/format_text.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/uninstall_reg.h"
#include "install_test_support.h"
#include "win/fault_seam.h"
#include "win/win_file.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::Describe;
using test::DirThere;
using test::FileThere;
using test::KeyThere;
using test::QueryValue;
using test::ReadFileText;
using test::ScratchDir;
using test::Sz;
using test::WindowsDir;

constexpr char kRegKey[] = "Software\\QzRunTest";
constexpr char kEntry[] = "QzTest 1.0_qz1";

std::string EntryKey() {
  return std::string(kUninstallKey) + "\\" + kEntry;
}

bool Win4() {
  return (GetVersion() & 0xFF) >= 4;
}

TDirItem Dir(const std::string& path, std::uint8_t flags) {
  TDirItem item{};
  item.Path.Assign(path);
  item.DirFlags = flags;
  return item;
}

// A drive letter the system does not know: its directories cannot be made.
std::string MissingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (!(drives & (1u << (letter - 'A')))) {
      return std::string(1, letter) + ":";
    }
  }
  return "";
}

class InstallRunTest : public ::testing::Test {
 protected:
  InstallRunTest() {
    TSetupState& s = qz::Setup();
    s.Info = TSetupInfo{};
    s.Info.Header.ProductName.Assign("QzTest");
    s.Info.Header.ProductNameWithVersion.Assign("QzTest 1.0");
    s.WinDir = WindowsDir();
    s.AppDir = app_;
    s.GroupName = "测试组";
    s.NoIconsChosen = false;
    s.IconsToCreate = false;
    s.RemoveDirsAtExit.clear();
    s.UninstallDataFile.clear();
    s.UninstallLogFile.clear();
    Application::Get().SetTitle("安装");
  }
  ~InstallRunTest() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, kRegKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, EntryKey().c_str());
  }

  // Uninstall support, an INI value outside the application directory, a
  // registry key and an uninstall-delete entry.
  void FullSetup() {
    TSetupInfo& info = qz::Setup().Info;
    info.Header.SetOption(hoUninstallSupport, true);
    info.Header.SetOption(hoReplaceUninstallEntries, true);
    info.DirItems = {Dir("{app}\\数据", 0)};
    info.IniItems = {test::Ini(ini_, "S", "K", "{app}", ifRemoveKey)};
    info.RegItems = {test::RegString(kRegKey, "V", "{app}", rgRemoveKeyTree)};
    info.UninstallDeleteItems.resize(1);
    info.UninstallDeleteItems[0].DeletePath.Assign("{app}\\*.log");
    info.Header.DirItemCount = 1;
    info.Header.IniItemCount = 1;
    info.Header.RegItemCount = 1;
    info.Header.UninstallDeleteItemCount = 1;
  }

  // What a rolled-back installation must have left: nothing.
  void ExpectRolledBack() {
    EXPECT_FALSE(DirThere(app_)) << "the application directory is removed";
    EXPECT_TRUE(DirThere(scratch_.Path()));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kRegKey));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, EntryKey()));
    char value[64];
    GetPrivateProfileStringA("S", "K", "<missing>", value, sizeof value, ini_.c_str());
    EXPECT_STREQ(value, "<missing>");
    EXPECT_TRUE(context_.log.Records().empty());
  }

  test::SetupStateScope state_;
  ScratchDir scratch_{"run"};
  const std::string app_ = scratch_ / "应用 目录";
  const std::string ini_ = scratch_ / "t.ini";
  test::TestContext context_;
  BoxRecorder boxes_;
};

TEST_F(InstallRunTest, DirectoryStepRecordsByTheItemsFlags) {
  qz::Setup().AppDir = app_ + "\\子";
  qz::Setup().Info.DirItems = {
      Dir("{app}\\数据", 0),
      Dir("{app}\\keep", dfKeep),
      Dir("{app}\\tmp\\x", dfRemoveAtExit),
      Dir("{app}\\both", dfKeep | dfRemoveAtExit),
  };
  CreateDirectories(context_);
  const std::string app = app_ + "\\子";
  EXPECT_EQ(Describe(context_.log), (std::vector<std::string>{
                                        "0 0 " + app_,
                                        "0 0 " + app,
                                        "0 0 " + app + "\\数据",
                                    }));
  EXPECT_EQ(qz::Setup().RemoveDirsAtExit, (std::vector<std::string>{
                                              app + "\\tmp",
                                              app + "\\tmp\\x",
                                              app + "\\both",
                                          }));
  for (const char* dir : {"\\数据", "\\keep", "\\tmp\\x", "\\both"}) {
    EXPECT_TRUE(DirThere(app + dir)) << dir;
  }
}

TEST_F(InstallRunTest, SuccessSavesTheLogInStepOrderAndDropsTheRecords) {
  FullSetup();
  ASSERT_TRUE(RunInstallationSteps(context_));
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(context_.statusTexts, (std::vector<std::string>{
                                      "正在建立目录...",
                                      "正在文件解压...",
                                      "正在建立 INI 文件...",
                                      "正在建立注册表项目...",
                                      "正在保存反安装信息...",
                                  }));
  EXPECT_TRUE(context_.log.Records().empty()) << "nothing is rolled back any more";
  EXPECT_EQ(context_.progress, 2000u) << "the INI and the registry step";

  const std::string data = app_ + "\\UNINST0.000";
  const std::string logFile = app_ + "\\UNINST1.000";
  EXPECT_EQ(qz::Setup().UninstallDataFile, data);
  EXPECT_EQ(qz::Setup().UninstallLogFile, logFile);
  EXPECT_EQ(ReadFileText(data), "");
  const std::string bytes = ReadFileText(logFile);
  MemorySource source(bytes);
  const TUndoLogFile saved = ReadUndoLog(source);
  EXPECT_EQ(saved.AppTitle, "QzTest");
  EXPECT_FALSE(saved.AdminInstall);
  TUndoChanges reread("", false);
  for (const TUndoRecord& r : saved.Records) {
    reread.AddRawRecord(static_cast<TUndoKind>(r.Kind), r.Data.data(), r.Data.size(), r.Param);
  }
  std::vector<std::string> expected = {
      "0 0 " + app_,
      "0 0 " + app_ + "\\数据",
      "1 0 " + data + "|",
  };
  if (Win4()) {
    expected.push_back("5 " + std::to_string(0x80000002u) + " " + EntryKey());
  }
  expected.push_back("3 0 " + ini_ + "|S|K");
  expected.push_back("5 " + std::to_string(test::kHKCU) + " " + kRegKey);
  expected.push_back("1 2 " + app_ + "\\*.log|");
  EXPECT_EQ(Describe(reread), expected);

  if (Win4()) {
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString").data,
              Sz("\"" + WindowsDir() + "\\DEDARU32.EXE\" /U \"" + data + "\" \"" + logFile + "\""));
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName").data, Sz("QzTest 1.0"));
  }
}

TEST_F(InstallRunTest, WithoutUninstallSupportNoFilesAndNoLog) {
  FullSetup();
  qz::Setup().Info.Header.SetOption(hoUninstallSupport, false);
  ASSERT_TRUE(RunInstallationSteps(context_));
  EXPECT_EQ(context_.statusTexts.back(), "正在建立注册表项目...");
  EXPECT_FALSE(FileThere(app_ + "\\UNINST0.000"));
  EXPECT_FALSE(FileThere(app_ + "\\UNINST1.000"));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, EntryKey()));
  EXPECT_TRUE(context_.log.Records().empty());
}

// A step that fails shows the error, then the closing box, and takes back
// everything done before it.
TEST_F(InstallRunTest, FailingStepShowsBothBoxesAndRollsBack) {
  FullSetup();
  // {userdesktop} has no folder here: expanding the entry fails after the
  // INI and registry steps have written.
  qz::Setup().Info.UninstallDeleteItems[0].DeletePath.Assign("{userdesktop}\\x.log");
  qz::Setup().UserShellFolders[0].clear();
  EXPECT_FALSE(RunInstallationSteps(context_));
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "内部错误 C100.");
  EXPECT_EQ(boxes_.boxes[0].caption, "安装");
  EXPECT_EQ(boxes_.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(boxes_.boxes[1].text, kInstallFailedText);
  EXPECT_EQ(boxes_.boxes[1].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(context_.statusTexts.back(), "正在建立注册表项目...");
  ExpectRolledBack();
}

// Files for the Windows directory and no right to write there (a user who
// is no administrator): said plainly before anything is changed.
TEST_F(InstallRunTest, UnwritableWindowsDirectoryIsSaidBeforeAnyChange) {
  FullSetup();
  TFileItem uninstaller{};
  uninstaller.DestPath.Assign("{win}\\DEDARU32.EXE");
  qz::Setup().Info.FileItems = {uninstaller};
  qz::Setup().Info.Header.FileItemCount = 1;
  fault_seam::Reset();
  fault_seam::Arm(TSystemOp::kFileCreate, 1, ERROR_ACCESS_DENIED);  // the probe
  EXPECT_FALSE(RunInstallationSteps(context_));
  EXPECT_TRUE(fault_seam::Fired());
  fault_seam::Reset();
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, FormatText(kWinDirNotWritableFmt, {WindowsDir()}) + ".");
  EXPECT_EQ(boxes_.boxes[1].text, kInstallFailedText);
  EXPECT_EQ(context_.logged.front(), "The Windows directory cannot be written to: " + WindowsDir());
  EXPECT_TRUE(context_.statusTexts.empty()) << "a step began";
  ExpectRolledBack();
}

// The directory step fails on a drive that is not there, or on a name the
// file system refuses below a directory it has just made.
TEST_F(InstallRunTest, DirectoryErrorShowsBothBoxesAndRollsBackItsParents) {
  const std::string drive = MissingDrive();
  ASSERT_FALSE(drive.empty());
  struct Case {
    std::string appDir, item, failing;
  } cases[] = {
      {drive + "\\App", "", drive + "\\App"},
      {app_ + "\\子", "{app}\\坏*名", app_ + "\\子\\坏*名"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appDir);
    BoxRecorder boxes;
    test::TestContext context;
    qz::Setup().AppDir = c.appDir;
    qz::Setup().Info.DirItems.clear();
    if (!c.item.empty()) {
      qz::Setup().Info.DirItems = {Dir(c.item, 0)};
    }
    EXPECT_FALSE(RunInstallationSteps(context));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, FormatText("安装程序不能建立目录\"%s\"", {c.failing}));
    EXPECT_EQ(boxes.boxes[1].text, kInstallFailedText);
    EXPECT_FALSE(DirThere(app_)) << "the parents made on the way are removed";
    EXPECT_TRUE(context.log.Records().empty());
  }
}

TEST_F(InstallRunTest, CancelRollsBackWithoutABox) {
  FullSetup();
  context_.onStatus = [this](const std::string& text) {
    if (text == "正在建立注册表项目...") {
      context_.cancelled = true;
    }
  };
  EXPECT_FALSE(RunInstallationSteps(context_));
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_FALSE(FileThere(app_ + "\\UNINST0.000"));
  ExpectRolledBack();
}

// A log that cannot be written fails the installation like any step; the
// name it blocks is left alone, everything else goes.
TEST_F(InstallRunTest, LogThatCannotBeSavedFailsAndRollsBack) {
  FullSetup();
  const std::string logFile = app_ + "\\UNINST1.000";
  context_.onStatus = [&logFile](const std::string& text) {
    if (text == "正在保存反安装信息...") {
      CreateDirectoryA(logFile.c_str(), nullptr);
    }
  };
  EXPECT_FALSE(RunInstallationSteps(context_));
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, InOutErrorText(ERROR_ACCESS_DENIED) + ".");
  EXPECT_EQ(boxes_.boxes[1].text, kInstallFailedText);
  EXPECT_FALSE(FileThere(app_ + "\\UNINST0.000"));
  EXPECT_FALSE(FileThere(logFile));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kRegKey));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, EntryKey()));
  RemoveDirectoryA(logFile.c_str());
}

// Saving: a failure while writing removes the file it made; a file it could
// not create (someone else's) stays.
TEST(SaveUninstallLogTest, RemovesOnlyWhatItWrote) {
  ScratchDir dir("savelog");
  const std::string partly = dir / "UNINST1.000";
  try {
    SaveUninstallLog(partly, [](ByteSink& sink) {
      sink.Write("u109", 4);
      throw EInOutError(InOutErrorText(ERROR_DISK_FULL), ERROR_DISK_FULL);
    });
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), ERROR_DISK_FULL);
  }
  EXPECT_FALSE(FileThere(partly));

  // Held open without sharing by another program.
  const std::string foreign = dir / "UNINST1.001";
  test::WriteFileText(foreign, "kept");
  {
    FileHandle held(CreateFileA(foreign.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    TUndoChanges log("T", false);
    try {
      SaveUninstallLog(log, foreign);
      ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Code(), ERROR_SHARING_VIOLATION);
      EXPECT_EQ(std::string(e.what()), "I/O error 32");
    }
  }
  EXPECT_EQ(ReadFileText(foreign), "kept");
}

// An administrator's log on NT is a new file that only administrators may
// change, also where somebody put a file that everybody may write by its
// name (that file's security would stay with a replaced file); on the 95
// family the file by that name is replaced.
TEST(SaveUninstallLogTest, AnAdministratorsLogIsNobodyElsesToChange) {
  ScratchDir dir("adminlog");
  const std::string path = dir / "UNINST1.000";
  test::WriteFileText(path, "planted");
  test::SetDacl(path, "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)");
  SaveUninstallLog(
      path, [](ByteSink& sink) { sink.Write("log", 3); }, true);
  EXPECT_EQ(ReadFileText(path), "log");
  if (!test::Win95Family()) {
    EXPECT_FALSE(test::OthersMayChangeFile(path));
  }
}

}  // namespace
}  // namespace qz
