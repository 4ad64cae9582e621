// Registering and unregistering self-registering libraries with the test
// libraries built beside this program.
#include "engine/com_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/silent_abort.h"
#include "engine/guarded_call.h"
#include "install_test_support.h"
#include "setup/install_services.h"
#include "win/registry.h"
#include "win/safe_dll.h"

namespace qz {
namespace {

using test::BoxRecorder;
using test::QueryValue;

using test::BesideMe;

constexpr char kTraceKey[] = "Software\\QzTest\\ComTrace";
constexpr char kHint[] =
    "\r\n\r\n单击\"重试\"再尝试, \"忽略\"无论如何继续下去(不推荐), 或\"中止\"取消安装.";

class ComServerTest : public ::testing::Test {
 protected:
  void TearDown() override { DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest"); }
  // What the library's exports last did, by the path it was loaded from.
  static std::string Trace(const std::string& dll) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(dll.c_str(), MAX_PATH, full, nullptr);
    const test::RegValue v = QueryValue(HKEY_CURRENT_USER, kTraceKey, full);
    return v.type == REG_SZ ? v.data.substr(0, v.data.size() - 1) : "<none>";
  }
  std::string ok_ = BesideMe("qztestcom_ok.dll");
  std::string fail_ = BesideMe("qztestcom_fail.dll");
  std::string fault_ = BesideMe("qztestcom_fault.dll");
  BoxRecorder boxes_;
};

TEST_F(ComServerTest, RegistersWithoutAsking) {
  RegisterComServer(ok_);
  EXPECT_EQ(Trace(ok_), "registered");
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(UnregisterComServer(ok_));
  EXPECT_EQ(Trace(ok_), "unregistered");
}

// A library that needs another one beside it registers from its folder,
// also with the search for libraries kept to the system directory (as
// setup and the uninstaller keep it).
TEST_F(ComServerTest, ALibraryFindsTheLibrariesBesideIt) {
  RestrictDllSearchToSystem();
  const std::string dep = BesideMe("depdir\\qztestcom_dep.dll");
  RegisterComServer(dep);
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes[0].text;
  EXPECT_EQ(Trace(dep), "registered");
  EXPECT_TRUE(UnregisterComServer(dep));
  EXPECT_EQ(Trace(dep), "unregistered");
}

TEST_F(ComServerTest, FailureAsksWithTheReason) {
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {fail_, "Dll注册服务返回 -2147467259"},
      // A fault in the export: called, and no result came back.
      {fault_, "Dll注册服务返回 0"},
      {BesideMe("no such library.dll"), "载入库失败"},
      {"kernel32.dll", "Dll注册服务出口找不到"},
  };
  for (const Case& c : cases) {
    boxes_.boxes.clear();
    boxes_.answers = {IDRETRY, IDIGNORE};
    RegisterComServer(c.file);
    ASSERT_EQ(boxes_.boxes.size(), 2u) << c.reason;
    EXPECT_EQ(boxes_.boxes[1].text, c.file + "\r\n不能注册 DLL/OCX. (" + c.reason + ")" + kHint);
    EXPECT_EQ(boxes_.boxes[1].caption, "Error");
    EXPECT_EQ(boxes_.boxes[1].flags & MB_TYPEMASK, static_cast<UINT>(MB_ABORTRETRYIGNORE));
    EXPECT_EQ(boxes_.boxes[1].flags & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON1));
    EXPECT_FALSE(UnregisterComServer(c.file)) << c.reason;
  }
  boxes_.answers = {IDABORT};
  EXPECT_THROW(RegisterComServer(fail_), SilentAbort);
}

TEST_F(ComServerTest, AFaultingLibraryRanItsExportsAndFailed) {
  boxes_.answers = {IDIGNORE};
  RegisterComServer(fault_);
  EXPECT_EQ(Trace(fault_), "registered");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_FALSE(UnregisterComServer(fault_));
  EXPECT_EQ(Trace(fault_), "unregistered");
}

HRESULT STDAPICALLTYPE ReturnsFalse() {
  return S_FALSE;
}

HRESULT STDAPICALLTYPE WritesThroughNull() {
  static int* volatile nowhere = nullptr;
  *nowhere = 1;
  return S_OK;
}

HRESULT STDAPICALLTYPE RaisesNonContinuable() {
  // As another compiler's C++ throw does.
  RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return S_OK;
}

TEST(GuardedCallTest, FaultsAndExceptionsEndTheCall) {
  struct Case {
    const char* name;
    TLibraryEntry entry;
    bool completed;
    HRESULT code;
    DWORD exception;
  };
  const Case cases[] = {
      {"returns", &ReturnsFalse, true, S_FALSE, 0},
      {"access violation", &WritesThroughNull, false, S_OK, EXCEPTION_ACCESS_VIOLATION},
      {"non-continuable", &RaisesNonContinuable, false, S_OK, 0xE06D7363},
  };
  // Twice: each call leaves the exception handling as it found it.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const TGuardedResult r = CallGuarded(c.entry);
      EXPECT_EQ(r.Completed, c.completed) << c.name;
      EXPECT_EQ(r.Code, c.code) << c.name;
      EXPECT_EQ(r.Exception, c.exception) << c.name;
    }
  }
}

}  // namespace
}  // namespace qz
