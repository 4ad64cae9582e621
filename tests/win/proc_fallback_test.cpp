// The run-time lookup of functions that not every Windows has, and the
// fallbacks the routines take where a function is missing.  Wine has every
// function whatever version it poses as, so the lookup is stubbed to answer
// "missing" for everything, as the oldest systems would for these.
#include "win/proc_address.h"

#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/format/errors.h"
#include "engine/inst_func.h"
#include "engine/install_files.h"
#include "forms/canvas.h"
#include "forms/edge.h"
#include "memory_dc.h"
#include "setup/install_services.h"
#include "setup/sel_dir.h"
#include "setup/wizard_checks.h"
#include "win/shell_change.h"
#include "win/system_calls.h"
#include "win/system_dirs.h"
#include "win/windows_version.h"

namespace qz {
namespace {

bool Win95Family() {
  return (GetVersion() & 0x80000000u) != 0;
}

unsigned Major() {
  return LOBYTE(LOWORD(GetVersion()));
}

std::vector<std::string>& Asked() {
  static std::vector<std::string> names;
  return names;
}

FARPROC NothingThere(const char* module, const char* name) {
  Asked().push_back(std::string(module) + "!" + name);
  return nullptr;
}

// Every function looked up is missing while the fixture lives.
class MissingFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Asked().clear();
    before_ = SetProcLookup(NothingThere);
  }
  void TearDown() override { SetProcLookup(before_); }
  static bool WasAsked(const std::string& function) {
    return std::find(Asked().begin(), Asked().end(), function) != Asked().end();
  }

 private:
  TProcLookup before_ = nullptr;
};

TEST(ProcAddressTest, FindsWhatTheSystemHas) {
  using TickFn = DWORD(WINAPI*)();
  const auto tick = ProcAddress<TickFn>("kernel32.dll", "GetTickCount");
  ASSERT_NE(tick, nullptr);
  EXPECT_NE(tick(), 0u);
  EXPECT_EQ(LookUpProc("kernel32.dll", "NoSuchFunctionAnywhere"), nullptr);
  EXPECT_EQ(LookUpProc("qz-no-such-library.dll", "GetTickCount"), nullptr);
  // A library not loaded yet is loaded for the lookup: the version
  // functions, which the programs do not import, read a system file's.
  EXPECT_NE(LookUpProc("version.dll", "GetFileVersionInfoSizeA"), nullptr);
  EXPECT_TRUE(QueryFileVersion(SystemDirPath() + "\\kernel32.dll").has_value());
}

TEST(ProcAddressTest, SwappedLookupIsUsedUntilRestored) {
  const TProcLookup system = SetProcLookup(NothingThere);
  Asked().clear();
  EXPECT_EQ(LookUpProc("kernel32.dll", "GetTickCount"), nullptr);
  EXPECT_EQ(Asked(), std::vector<std::string>{"kernel32.dll!GetTickCount"});
  EXPECT_EQ(SetProcLookup(nullptr), NothingThere);
  EXPECT_NE(LookUpProc("kernel32.dll", "GetTickCount"), nullptr);
  EXPECT_NE(SetProcLookup(system), NothingThere);
}

// Each routine asks for its function and takes its fallback: the answer
// NT 3.51 (or Windows 95 for the NT-only functions) gives.
TEST_F(MissingFunctionsTest, RoutinesTakeTheirFallbacks) {
  struct Case {
    const char* name;
    const char* function;  // module!name the routine asks for
    bool asks;             // on the Windows the prefix poses as
    std::function<void()> check;
  };
  const Case cases[] = {
      {"shell folders", "shell32.dll!SHGetSpecialFolderLocation", Major() >= 4,
       [] { EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAMS), ""); }},
      {"shell folder browser", "shell32.dll!SHBrowseForFolderA", true,
       [] {
         std::string path = "C:\\unchanged";
         EXPECT_FALSE(ShellChooseFolder(path, nullptr));
         EXPECT_EQ(path, "C:\\unchanged");
       }},
      {"free space beyond 2 GB", "kernel32.dll!GetDiskFreeSpaceExA", true,
       [] {
         std::uint64_t free = 0;
         EXPECT_TRUE(GetDriveFreeBytes('C', free));
         EXPECT_GT(free, 0u);
       }},
      {"administrator test", "advapi32.dll!OpenSCManagerA", !Win95Family(),
       // Without the service manager nobody counts as administrator on NT.
       [] { EXPECT_EQ(HasAdminRights(), Win95Family()); }},
      {"restart move", "kernel32.dll!MoveFileExA", !Win95Family(),
       [] {
         if (Win95Family()) {
           return;  // Windows 95 queues the move in WININIT.INI instead
         }
         try {
           QueueRestartMove("", "C:\\x.dll");
           ADD_FAILURE() << "no exception";
         } catch (const Exception& e) {
           EXPECT_STREQ(e.what(), "MoveFileEx 失败; 代码 120.");
         }
       }},
      {"rename of an open file", "kernel32.dll!SetFileInformationByHandle", !Win95Family(),
       [] { EXPECT_FALSE(CanRenameOpenFiles()); }},
      {"shell notification", "shell32.dll!SHChangeNotify", true,
       [] { NotifyShellChange(SHCNE_UPDATEDIR, SHCNF_FLUSH, "C:\\"); }},
      // VERSION.DLL is on every system but no KnownDLL: looked up, not imported.
      {"file version", "version.dll!GetFileVersionInfoSizeA", true,
       [] { EXPECT_FALSE(QueryFileVersion(SystemDirPath() + "\\kernel32.dll").has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Asked().clear();
    c.check();
    EXPECT_EQ(WasAsked(c.function), c.asks);
  }
}

// Without DrawEdge the frame is drawn from the classic colours: a sunken
// frame has the button shadow outside at the top left and the window frame
// inside it, the highlight outside at the bottom right and the face inside.
TEST_F(MissingFunctionsTest, EdgesAreDrawnWithoutDrawEdge) {
  const test::MemoryDc memory(10, 10);
  HDC dc = memory.Get();
  {
    Canvas canvas(dc);
    DrawEdgeByStyle(canvas, RECT{0, 0, 10, 10}, esSunken);
  }
  EXPECT_TRUE(WasAsked("user32.dll!DrawEdge"));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetNearestColor(dc, GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(GetPixel(dc, 1, 1), GetNearestColor(dc, GetSysColor(COLOR_WINDOWFRAME)));
  EXPECT_EQ(GetPixel(dc, 9, 9), GetNearestColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(GetPixel(dc, 8, 8), GetNearestColor(dc, GetSysColor(COLOR_BTNFACE)));
}

}  // namespace
}  // namespace qz
