// The installation stopped at every point: one sample that uses every kind
// of item is installed again and again in this process, cancelled at each
// call of CheckForCancel in turn, then failed at each system operation of
// each kind in turn (through the layer's fault seam), then rolled back with
// each operation of the rollback failing in turn.  Every run must leave the
// test's files, registry keys, INI files and Program Manager groups as the
// snapshot before it, except for the differences named below with their
// kinds and reasons.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/progman.h"
#include "core/silent_abort.h"
#include "engine/inst_func.h"
#include "engine/install_run.h"
#include "engine/setup_state.h"
#include "engine/uninstall_reg.h"
#include "file_data_fixture.h"
#include "forms/application.h"
#include "install_test_support.h"
#include "setup/startup.h"
#include "state_snapshot.h"
#include "test_progman.h"
#include "win/dde.h"
#include "win/dde_handles.h"
#include "win/dir_tree.h"
#include "win/fault_seam.h"
#include "win/registry.h"
#include "win/system_dirs.h"

namespace qz {
namespace {

using test::TNamedDifference;
using test::TSnapshotScope;
using test::TStateSnapshot;

constexpr char kRegRoot[] = "Software\\QzSweep";
constexpr char kProduct[] = "QzSweep 1.0";
constexpr char kGroup[] = "扫测组";
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

bool Win4() {
  return (GetVersion() & 0xFF) >= 4;
}

// Cancels at the `cancelAt`-th call of CheckForCancel (0: never); `atCancel`
// runs just before, so a test can arm a fault for the rollback.
class SweepContext : public test::TestContext {
 public:
  void CheckForCancel() override {
    ++cancelChecks;
    if (cancelChecks == cancelAt) {
      if (atCancel) {
        atCancel();
      }
      throw SilentAbort();
    }
  }
  int cancelAt = 0;
  std::function<void()> atCancel;
};

// Answers every box the way a user who gives up does: Abort where offered
// (or `failureAnswer`), else OK (No for a question); keeps what they said.
class AbortingBoxes {
 public:
  explicit AbortingBoxes(int failureAnswer = IDABORT) {
    Application::Get().SetMessageBoxService(
        [this, failureAnswer](HWND, const std::string& text, const std::string&, UINT flags) {
          texts.push_back(text);
          switch (flags & MB_TYPEMASK) {
            case MB_ABORTRETRYIGNORE:
              ++failureBoxes;
              return failureAnswer;
            case MB_YESNO:
            case MB_YESNOCANCEL:
              return IDNO;
            default:
              return IDOK;
          }
        });
  }
  ~AbortingBoxes() { Application::Get().SetMessageBoxService(nullptr); }
  AbortingBoxes(const AbortingBoxes&) = delete;
  AbortingBoxes& operator=(const AbortingBoxes&) = delete;

  std::string Joined() const {
    std::string all;
    for (const std::string& t : texts) {
      all += "[" + t + "] ";
    }
    return all;
  }
  std::vector<std::string> texts;
  int failureBoxes = 0;  // Abort/Retry/Ignore boxes
};

TIconItem Icon(const std::string& link, const std::string& target) {
  TIconItem item{};
  item.LinkName.Assign(link);
  item.TargetPath.Assign(target);
  item.StartDir.Assign("{app}");
  return item;
}

TDirItem Dir(const std::string& path, std::uint8_t flags) {
  TDirItem item{};
  item.Path.Assign(path);
  item.DirFlags = flags;
  return item;
}

// Deletes a key with its subkeys, deepest first, on every Windows version
// (Wine's RegDeleteKey keeps subkeys also where Windows 95 would not).
void DeleteKeyTree(HKEY root, const std::string& path) {
  {
    RegKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
      return;
    }
    std::vector<std::string> subKeys;
    char name[512];
    for (DWORD size = sizeof name;
         RegEnumKeyExA(key.Get(), static_cast<DWORD>(subKeys.size()), name, &size, nullptr, nullptr,
                       nullptr, nullptr) == ERROR_SUCCESS;
         size = sizeof name) {
      subKeys.emplace_back(name, size);
    }
    for (const std::string& sub : subKeys) {
      DeleteKeyTree(root, path + "\\" + sub);
    }
  }
  RegDeleteKeyA(root, path.c_str());
}

// The sample, the state it starts from and the snapshot of what it touches.
class InstallSweep {
 public:
  InstallSweep() {
    if (!Win4() && std::getenv("QZ_PROGMAN_EXE") != nullptr) {
      progman_.emplace();
    }
    test::SetupData::OnDisks(src_, test::Layout::kFlat, 0,
                             {
                                 {"{app}\\a.txt", test::Contents(100000, 1)},
                                 {"{app}\\数据\\b.txt", test::Contents(3000, 2)},
                                 {"{app}\\shared.dll", "shared", ffRefCounted},
                                 {"{app}\\tmp.txt", "tmp", ffRemoveAtExit},
                                 {"{app}\\永久.txt", "permanent", ffPermanent},
                                 {pre_ + "\\old.txt", "new contents"},
                                 {pre_ + "\\busy.dll", "new busy", ffDeferIfBusy},
                             });
    TSetupState& s = Setup();
    TInfoHeader& header = s.Info.Header;
    header.ProductName.Assign("QzSweep");
    header.ProductNameWithVersion.Assign(kProduct);
    header.SetOption(hoUninstallSupport, true);
    header.SetOption(hoReplaceUninstallEntries, true);
    header.SetOption(hoUninstallIconAlways, true);
    s.WinDir = win_;
    s.AppDir = app_;
    s.GroupName = kGroup;
    s.NoIconsChosen = false;
    s.IconsToCreate = true;
    s.CommonShellFolders[2] = programs_;
    s.UserShellFolders[0].clear();
    s.TempDir.clear();
    s.RestartChosen = false;
    s.Info.DirItems = {Dir("{app}\\数据", 0), Dir("{app}\\保留", dfKeep),
                       Dir("{app}\\临时\\x", dfRemoveAtExit)};
    // Before Windows 4 the user's item 甲 is in the group already (Reset);
    // from Windows 4 on the user's link 已有 is in the programs folder.
    s.Info.IconItems = {Icon("{group}\\甲", "{app}\\a.txt"),
                        Icon("{commonprograms}\\已有", "{app}\\a.txt")};
    s.Info.IniItems = {
        test::Ini(ini_, "新节", "K1", "{app}", ifRemoveKey),
        test::Ini(ini_, "Old", "K2", "v", ifRemoveKey),
        // Over the user's entry.
        test::Ini(ini_, "Old", "K", "new", ifRemoveKey),
        test::Ini(ini_, "整节", "K", "x", ifRemoveSection),
        test::Ini(keptIni_, "S", "K", "kept", 0),
    };
    const std::string root = kRegRoot;
    TRegItem number = test::Reg(test::kHKCU, root + "\\树", "N", vkNumber, rgRemoveKeyTree);
    number.SetValueNumber(42);
    TRegItem binary = test::Reg(test::kHKCU, root + "\\树", "B", vkBinary, rgRemoveKeyTree);
    binary.SetValueBinary(std::string("\x01\x00\xff", 3));
    s.Info.RegItems = {
        test::RegString(root + "\\树", "S", "{app}", rgRemoveKeyTree),
        test::RegString(root + "\\树", "E", "%PATH%;{app}", rgRemoveKeyTree, vkExpandString),
        number,
        binary,
        // Goes with the tree above it, though no record of its own says so.
        test::RegString(root + "\\树\\子键", "V", "v", 0),
        test::RegString(root + "\\已有", "V", "v", rgRemoveValue),
        test::RegString(root + "\\已有", "Old", "new", rgKeepExisting),
        // The user's values in the user's key, one kept and one written
        // over, by items that ask to remove them at uninstall.
        test::RegString(root + "\\已有", "Kept", "new", rgKeepExisting | rgRemoveValue),
        test::RegString(root + "\\已有", "Over", "new", rgRemoveKeyTree),
        test::Reg(test::kHKCU, root + "\\空", "", vkNone, rgRemoveValue),
        test::RegString(root + "\\默认", "", "d", rgClearDefault),
        test::RegString(root + "\\留下", "X", "x", 0),
    };
    s.Info.UninstallDeleteItems.resize(1);
    s.Info.UninstallDeleteItems[0].DeletePath.Assign("{app}\\*.log");
    header.DirItemCount = static_cast<std::int32_t>(s.Info.DirItems.size());
    header.IconItemCount = static_cast<std::int32_t>(s.Info.IconItems.size());
    header.IniItemCount = static_cast<std::int32_t>(s.Info.IniItems.size());
    header.RegItemCount = static_cast<std::int32_t>(s.Info.RegItems.size());
    header.UninstallDeleteItemCount = 1;
    sample_ = s;
    Application::Get().SetTitle("安装");
  }
  ~InstallSweep() {
    Reset();
    held_.Close();
    DeleteDirTree(root_);
    DeleteDirTree(src_);
    DeleteKeyTree(HKEY_CURRENT_USER, kRegRoot);
  }
  InstallSweep(const InstallSweep&) = delete;
  InstallSweep& operator=(const InstallSweep&) = delete;

  // Puts the files, keys, groups and the setup state back where every run
  // starts; the file that is in use is held again.
  void Reset() {
    fault_seam::Reset();
    held_.Close();
    DeleteDirTree(root_);
    for (const std::string& dir : {root_, pre_, win_, programs_}) {
      CreateDirectoryA(dir.c_str(), nullptr);
    }
    test::WriteFileText(pre_ + "\\old.txt", "old contents");
    test::WriteFileText(pre_ + "\\busy.dll", "old busy");
    test::WriteFileText(ini_, "[Old]\r\nK=old\r\n");
    DeleteKeyTree(HKEY_CURRENT_USER, kRegRoot);
    for (const char* name : {"Old", "Kept", "Over"}) {
      test::SetValue(HKEY_CURRENT_USER, std::string(kRegRoot) + "\\已有", name, REG_SZ,
                     test::Sz(std::string("user's ") + name));
    }
    DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + kProduct + "_qz1");
    DeleteValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, app_ + "\\shared.dll");
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
    if (progman_) {
      // What a completed run left in Program Manager.
      TDDE dde;
      ScopedDdeString service(dde, kProgmanService);
      ScopedDdeConversation conversation(dde, service.Get(), service.Get());
      dde.Execute(conversation.Get(), DeleteGroupCommand(kGroup), true);
      dde.Execute(conversation.Get(), CreateGroupCommand(kGroup) + "[AddItem(C:\\user.exe,\"甲\")]",
                  false);
    } else if (Win4()) {
      MakeShellLink(programs_ + "\\已有.lnk", "已有", "C:\\user.exe", "", "", "", 0);
    }
    Setup() = sample_;
    held_ = FileHandle(CreateFileA((pre_ + "\\busy.dll").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    fault_seam::Reset();
  }

  TStateSnapshot Snapshot() const {
    TSnapshotScope scope;
    scope.dirs = {root_};
    scope.keys = {
        {HKEY_CURRENT_USER, "HKCU", kRegRoot, ""},
        {HKEY_LOCAL_MACHINE, "HKLM", kUninstallKey, ""},
        {HKEY_LOCAL_MACHINE, "HKLM", kSharedDllsKey, root_},
        {HKEY_LOCAL_MACHINE, "HKLM", kSessionManager, "PendingFileRenameOperations"},
    };
    if (progman_) {
      scope.progman = [this] { return progman_->State(); };
    }
    TStateSnapshot snapshot = test::TakeSnapshot(scope);
    for (const std::string& ini : {ini_, keptIni_}) {
      AddIniEntries(ini, snapshot);
    }
    return snapshot;
  }

  // One installation and the exit cleanup after it, as setup ends.
  bool Run(SweepContext& context) {
    const bool installed = RunInstallationSteps(context);
    CleanUpAtExit();
    return installed;
  }

  // What a rollback keeps on purpose.
  std::vector<TNamedDifference> Named() const {
    using K = test::TDifferenceKind;
    const std::string restartMove =
        "a move queued for the restart stays queued on NT; the rollback deleted its source, so "
        "the restart finds nothing to move";
    const std::string wininit =
        "the rollback takes its move back out of WININIT.INI, which stays with its [rename] "
        "section";
    std::vector<TNamedDifference> named = {
        {K::kAdded, "dir " + app_, "holds the kept directory and the permanent file"},
        {K::kAdded, "dir " + app_ + "\\保留",
         "a directory item marked to be kept has no undo record"},
        {K::kAdded, "file " + app_ + "\\永久.txt", "a permanent file has no undo record"},
        {K::kAdded, "file " + keptIni_, "an INI entry without a removal flag has no undo record"},
        {K::kAdded, "ini " + keptIni_, "an INI entry without a removal flag has no undo record"},
        {K::kAdded, "key HKCU\\" + std::string(kRegRoot) + "\\留下",
         "a registry item without a removal flag has no undo record"},
        {K::kAdded, "value HKCU\\" + std::string(kRegRoot) + "\\留下|X",
         "a registry item without a removal flag has no undo record"},
        {K::kAdded, "key HKCU\\" + std::string(kRegRoot) + "\\默认",
         "the rollback of a cleared default value blanks the value and keeps the key"},
        {K::kAdded, "value HKCU\\" + std::string(kRegRoot) + "\\默认|(default)",
         "the rollback of a cleared default value blanks the value and keeps the key"},
        // Any change of an INI file's contents moves its write time, also
        // one that was taken back; its entries are compared one by one.
        {K::kChanged, "file " + ini_,
         "an INI file's write time follows the entries written and removed"},
        {K::kAdded, "value HKLM\\" + std::string(kSessionManager) + "|PendingFileRenameOperations",
         restartMove},
        {K::kAdded, "file " + win_ + "\\WININIT.INI", wininit},
    };
    if (test::Win95Family()) {
      const std::string tree = "HKCU\\" + std::string(kRegRoot) + "\\树";
      const char* wine =
          "Wine's RegDeleteKey keeps the subkeys that Windows 95 deletes with the key";
      named.push_back({K::kAdded, "key " + tree, wine});
      named.push_back({K::kAdded, "value " + tree, wine});
    }
    if (!Win4()) {
      named.push_back(
          {K::kAdded, "file " + app_ + "\\shared.dll",
           "without the Windows 4 shell a shared file has no count and no undo record"});
    }
    return named;
  }

  const std::string& App() const { return app_; }

 private:
  static void DeleteValue(HKEY root, const std::string& subKey, const std::string& name) {
    RegKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS) {
      RegDeleteValueA(key.Get(), name.c_str());
    }
  }

  // The entries of an INI file as "ini FILE|[SECTION]KEY" = value.
  static void AddIniEntries(const std::string& file, TStateSnapshot& out) {
    if (!test::FileThere(file)) {
      return;
    }
    std::vector<char> sections(32768);
    const DWORD n = GetPrivateProfileSectionNamesA(
        sections.data(), static_cast<DWORD>(sections.size()), file.c_str());
    for (const char* section = sections.data(); section < sections.data() + n && *section;
         section += std::strlen(section) + 1) {
      std::vector<char> keys(32768);
      const DWORD k = GetPrivateProfileStringA(section, nullptr, "", keys.data(),
                                               static_cast<DWORD>(keys.size()), file.c_str());
      out["ini " + file + "|[" + section + "]"] = "";
      for (const char* key = keys.data(); key < keys.data() + k && *key;
           key += std::strlen(key) + 1) {
        char value[1024] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
        out["ini " + file + "|[" + section + "]" + key] = value;
      }
    }
  }

  const std::string root_ = TempDirPath() + "qzsweep";
  const std::string src_ = [] {
    const std::string dir = TempDirPath() + "qzsweep-src";
    DeleteDirTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
  }();
  const std::string app_ = root_ + "\\应用 目录";
  const std::string pre_ = root_ + "\\已有";
  const std::string win_ = root_ + "\\win";
  const std::string programs_ = root_ + "\\Programs";
  const std::string ini_ = root_ + "\\设置.ini";
  const std::string keptIni_ = root_ + "\\keep.ini";
  test::SetupStateScope state_;
  TComInitialization com_;
  std::optional<test::TestProgman> progman_;
  TSetupState sample_;
  FileHandle held_;
};

std::string Report(const char* what, unsigned k, const std::string& unexplained,
                   const AbortingBoxes& boxes) {
  return std::string(what) + " at point " + std::to_string(k) + " left:\n" + unexplained +
         "boxes: " + boxes.Joined();
}

// The error each kind of operation fails with.
struct TFault {
  TSystemOp op;
  DWORD error;
};
constexpr TFault kFaults[] = {
    {TSystemOp::kFileCreate, ERROR_WRITE_PROTECT}, {TSystemOp::kFileWrite, ERROR_DISK_FULL},
    {TSystemOp::kMove, ERROR_WRITE_PROTECT},       {TSystemOp::kDelete, ERROR_WRITE_PROTECT},
    {TSystemOp::kSetTime, ERROR_WRITE_PROTECT},    {TSystemOp::kSetAttributes, ERROR_WRITE_PROTECT},
    {TSystemOp::kDirCreate, ERROR_WRITE_PROTECT},  {TSystemOp::kDirRemove, ERROR_WRITE_PROTECT},
    {TSystemOp::kRegCreate, ERROR_ACCESS_DENIED},  {TSystemOp::kRegSet, ERROR_ACCESS_DENIED},
    {TSystemOp::kRegDelete, ERROR_ACCESS_DENIED},  {TSystemOp::kIniWrite, ERROR_WRITE_PROTECT},
    {TSystemOp::kLinkSave, ERROR_WRITE_PROTECT},   {TSystemOp::kDdeCommand, DMLERR_EXECACKTIMEOUT},
};
static_assert(sizeof kFaults / sizeof kFaults[0] == static_cast<std::size_t>(TSystemOp::kCount));

class SweepTest : public ::testing::Test {
 protected:
  // A full run of the sample: it installs, and counts the points.
  void CountPoints() {
    sweep_.Reset();
    AbortingBoxes boxes;
    SweepContext context;
    ASSERT_TRUE(sweep_.Run(context)) << boxes.Joined();
    ASSERT_TRUE(boxes.texts.empty()) << boxes.Joined();
    cancelPoints_ = context.cancelChecks;
    fullProgress_ = context.progress;
    for (std::size_t op = 0; op < static_cast<std::size_t>(TSystemOp::kCount); ++op) {
      calls_[op] = fault_seam::Calls(static_cast<TSystemOp>(op));
    }
  }

  // Runs `point` at every call k of every kind of operation, `calls[op]`
  // of them, each from the starting state; returns the counts as text.
  std::string ForEachFaultPoint(const unsigned* calls,
                                const std::function<void(const TFault&, unsigned k)>& point) {
    std::string counts;
    for (const TFault& fault : kFaults) {
      const unsigned n = calls[static_cast<std::size_t>(fault.op)];
      counts += std::string(fault_seam::OpName(fault.op)) + "=" + std::to_string(n) + " ";
      for (unsigned k = 1; k <= n; ++k) {
        SCOPED_TRACE(std::string(fault_seam::OpName(fault.op)) + " #" + std::to_string(k));
        sweep_.Reset();
        point(fault, k);
      }
    }
    return counts;
  }

  InstallSweep sweep_;
  int cancelPoints_ = 0;
  std::uint64_t fullProgress_ = 0;
  unsigned calls_[static_cast<std::size_t>(TSystemOp::kCount)] = {};
};

TEST_F(SweepTest, CancelAtEveryPointRollsEverythingBack) {
  CountPoints();
  ASSERT_GT(cancelPoints_, 10);
  for (int k = 1; k <= cancelPoints_; ++k) {
    sweep_.Reset();
    const TStateSnapshot before = sweep_.Snapshot();
    AbortingBoxes boxes;
    SweepContext context;
    context.cancelAt = k;
    EXPECT_FALSE(sweep_.Run(context)) << "cancel point " << k;
    EXPECT_TRUE(boxes.texts.empty()) << "cancel point " << k << ": " << boxes.Joined();
    EXPECT_TRUE(context.log.Records().empty());
    const std::string unexplained =
        test::UnexplainedDifferences(before, sweep_.Snapshot(), sweep_.Named());
    EXPECT_EQ(unexplained, "") << Report("cancel", k, unexplained, boxes);
  }
  std::printf("cancel points: %d\n", cancelPoints_);
}

// Failures that the steps pass over without a word, by design: the
// installation completes without the thing that failed.
struct TSilentFailure {
  TSystemOp op;
  const char* subject;  // part of the failed call's subject
  const char* reason;
};
const TSilentFailure kSilentFailures[] = {
    {TSystemOp::kRegCreate, kUninstallKey,
     "without the list of uninstallable programs the uninstaller is not registered"},
    {TSystemOp::kRegSet, "shared.dll", "a shared count that cannot be written is passed over"},
    {TSystemOp::kDelete, "\\qz-",
     "a replaced file's earlier copy that cannot be deleted once the installation has completed "
     "is deleted at the restart"},
};

bool FailsSilently(TSystemOp op, const std::string& subject) {
  for (const TSilentFailure& f : kSilentFailures) {
    if (f.op == op && subject.find(f.subject) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(SweepTest, FailureAtEveryOperationReachesItsBoxAndRollsBack) {
  CountPoints();
  int completed = 0;
  const std::string counts =
      ForEachFaultPoint(calls_, [this, &completed](const TFault& fault, unsigned k) {
        const TStateSnapshot before = sweep_.Snapshot();
        AbortingBoxes boxes;
        SweepContext context;
        fault_seam::Arm(fault.op, k, fault.error);
        const bool installed = sweep_.Run(context);
        ASSERT_TRUE(fault_seam::Fired());
        if (installed) {
          // The icon step shows its failures and goes on; a few others pass
          // over theirs (kSilentFailures).
          EXPECT_TRUE(!boxes.texts.empty() || FailsSilently(fault.op, fault_seam::FiredSubject()))
              << "the failure of " << fault_seam::FiredSubject() << " went unnoticed";
          ++completed;
          return;
        }
        EXPECT_FALSE(boxes.texts.empty()) << "the error reaches a box";
        EXPECT_TRUE(context.log.Records().empty());
        const std::string unexplained =
            test::UnexplainedDifferences(before, sweep_.Snapshot(), sweep_.Named());
        EXPECT_EQ(unexplained, "") << Report(fault_seam::OpName(fault.op), k, unexplained, boxes);
      });
  std::printf("fault points: %s(%d completed without the failed item)\n", counts.c_str(),
              completed);
}

// A failure answered with Retry or Ignore (in the file step, the INI and
// registry steps) moves the gauge as far as a run without it: a file counts
// its size once, also when a step after its copy failed and the data were
// read again.
TEST_F(SweepTest, AFailureRetriedOrIgnoredMovesTheGaugeAsFarAsWithoutIt) {
  CountPoints();
  int answered = 0;
  ForEachFaultPoint(calls_, [this, &answered](const TFault& fault, unsigned k) {
    for (const int answer : {IDRETRY, IDIGNORE}) {
      SCOPED_TRACE(answer == IDRETRY ? "Retry" : "Ignore");
      sweep_.Reset();
      AbortingBoxes boxes(answer);
      SweepContext context;
      fault_seam::Arm(fault.op, k, fault.error);
      const bool installed = sweep_.Run(context);
      ASSERT_TRUE(fault_seam::Fired());
      if (boxes.failureBoxes == 0) {
        continue;  // no Retry/Ignore box for this failure
      }
      ++answered;
      EXPECT_TRUE(installed) << boxes.Joined();
      EXPECT_EQ(context.progress, fullProgress_) << fault_seam::FiredSubject();
    }
  });
  EXPECT_GT(answered, 0) << "no failure was answered with Retry or Ignore";
}

// True when the snapshot entry named in `line` ("added NAME (...)",
// "changed NAME: ...") has `subject` as one of its path parts.
bool AboutSubject(const std::string& line, const std::string& subject) {
  if (subject.empty()) {
    return false;
  }
  const auto boundary = [](char c) { return c == '\\' || c == '|' || c == ' ' || c == ':'; };
  for (std::size_t at = line.find(subject); at != std::string::npos;
       at = line.find(subject, at + 1)) {
    const std::size_t end = at + subject.size();
    if (at > 0 && boundary(line[at - 1]) && (end == line.size() || boundary(line[end]))) {
      return true;
    }
  }
  return false;
}

// The items of a Program Manager state as OneLine shows it ("I name|...").
std::vector<std::string> ProgmanItems(const std::string& state) {
  std::vector<std::string> items;
  const std::string mark = "\\nI ";  // as OneLine shows a line break
  for (std::size_t at = state.find(mark); at != std::string::npos; at = state.find(mark, at + 1)) {
    items.push_back(state.substr(at + mark.size(), state.find('|', at) - at - mark.size()));
  }
  return items;
}

// True when every item that the Program Manager state after "->" in `line`
// holds and the state before it did not is named in the DDE command
// `command`.
bool ProgmanItemsNamedIn(const std::string& line, const std::string& command) {
  const std::size_t arrow = line.find(" -> ");
  if (arrow == std::string::npos) {
    return false;
  }
  const std::vector<std::string> before = ProgmanItems(line.substr(0, arrow));
  for (const std::string& item : ProgmanItems(line.substr(arrow + 4))) {
    if (std::find(before.begin(), before.end(), item) == before.end() &&
        command.find("\"" + item + "\"") == std::string::npos) {
      return false;
    }
  }
  return true;
}

TEST_F(SweepTest, FailureDuringTheRollbackLeavesOnlyWhatFailed) {
  CountPoints();
  // The rollback of everything: a cancel at the last point.
  unsigned rollbackCalls[static_cast<std::size_t>(TSystemOp::kCount)] = {};
  {
    sweep_.Reset();
    AbortingBoxes boxes;
    SweepContext context;
    context.cancelAt = cancelPoints_;
    context.atCancel = [] { fault_seam::Reset(); };
    ASSERT_FALSE(sweep_.Run(context));
    for (std::size_t op = 0; op < static_cast<std::size_t>(TSystemOp::kCount); ++op) {
      rollbackCalls[op] = fault_seam::Calls(static_cast<TSystemOp>(op));
    }
  }
  const std::string counts = ForEachFaultPoint(rollbackCalls, [this](const TFault& fault,
                                                                     unsigned k) {
    const TStateSnapshot before = sweep_.Snapshot();
    AbortingBoxes boxes;
    SweepContext context;
    context.cancelAt = cancelPoints_;
    context.atCancel = [&fault, k] {
      fault_seam::Reset();
      fault_seam::Arm(fault.op, k, fault.error);
    };
    EXPECT_FALSE(sweep_.Run(context));
    ASSERT_TRUE(fault_seam::Fired());
    const std::string subject = fault_seam::FiredSubject();
    EXPECT_TRUE(context.log.Records().empty()) << "the playback went on to the last record";
    // What stays is the thing whose operation failed and the directories
    // that hold it; everything else was taken back.
    std::string unexplained;
    std::string left;
    const std::string report =
        test::UnexplainedDifferences(before, sweep_.Snapshot(), sweep_.Named());
    std::size_t start = 0;
    while (start < report.size()) {
      const std::size_t end = report.find('\n', start);
      const std::string line = report.substr(start, end - start);
      start = end + 1;
      const std::string addedDir = "  added dir ";
      const bool holder =
          line.compare(0, addedDir.size(), addedDir) == 0 &&
          subject.find(line.substr(addedDir.size(), line.find(" (") - addedDir.size()) + "\\") == 0;
      // The earlier contents of a file that could not be put back stay
      // beside it, under the name they were saved as.
      const std::string addedFile = "  added file ";
      const std::string savedCopies = subject.substr(0, subject.find_last_of('\\') + 1) + "qz-";
      const bool savedCopy = line.compare(0, addedFile.size(), addedFile) == 0 &&
                             line.compare(addedFile.size(), savedCopies.size(), savedCopies) == 0;
      // A count that cannot be lowered keeps its file.
      const bool counted =
          subject == kSharedDllsKey && line.find("shared.dll") != std::string::npos;
      // A Program Manager command that failed leaves its item, and the
      // group that still holds it.
      const bool progman = fault.op == TSystemOp::kDdeCommand &&
                           line.compare(0, 18, "  changed progman:") == 0 &&
                           ProgmanItemsNamedIn(line, subject);
      if (AboutSubject(line, subject) || holder || savedCopy || counted || progman) {
        left += line + "\n";
      } else {
        unexplained += line + "\n";
      }
    }
    EXPECT_EQ(unexplained, "") << "failed: " << subject << "\n"
                               << Report(fault_seam::OpName(fault.op), k, unexplained, boxes);
    // A failure that counts is reported in the run log; a directory that
    // stays, an INI entry and a shared count's own value do not count.
    const bool countsAsFailure =
        fault.op == TSystemOp::kDelete || fault.op == TSystemOp::kRegCreate ||
        ((fault.op == TSystemOp::kRegDelete || fault.op == TSystemOp::kRegSet) &&
         subject.find("shared.dll") == std::string::npos);
    if (countsAsFailure) {
      EXPECT_NE(std::find(context.logged.begin(), context.logged.end(),
                          "Rollback completed with problems"),
                context.logged.end())
          << subject;
    }
    if (!left.empty()) {
      std::printf("rollback %s #%u left (boxes %zu):\n%s", fault_seam::OpName(fault.op), k,
                  boxes.texts.size(), left.c_str());
    }
  });
  std::printf("rollback fault points: %s\n", counts.c_str());
}

}  // namespace
}  // namespace qz
