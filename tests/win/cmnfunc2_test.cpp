// The system helpers against the real registry, environment, files and
// shell of the prefix.
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/text.h"
#include "win/environment.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/registry.h"
#include "win/system_dirs.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// GetVersion sets its highest bit on the Windows 95 family and leaves it clear on Windows NT.
bool Win95Family() {
  return (GetVersion() & 0x80000000u) != 0;
}

// A scratch key under HKCU removed after each test.
class RegistryTest : public ::testing::Test {
 protected:
  // The key lies two levels below Software. TearDown deletes its parent, so nothing of the test's
  // own branch remains.
  static constexpr const char* kKey = "Software\\QzTest\\Registry";
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key_.Receive(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed before the key is deleted. On Windows NT a deleted key lingers until
    // its last handle is closed, and the next test could not create it again meanwhile.
    key_.Close();
    DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest");
  }
  // The size is stored as given, so the caller decides whether a string's ending zero is part of
  // the value. A failed assertion here leaves only this helper, not the test that called it.
  void Set(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(key_.Get(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  RegKey key_;
};

// The registry does not force an ending zero on strings, so reading has to cope with values that
// have one, lack one or hold no bytes at all. Only the two string types are accepted; other types
// and missing values return false.
TEST_F(RegistryTest, ReadRegStringByType) {
  Set("sz", REG_SZ, "\xD6\xD0\xCE\xC4", 5);  // "中文" with its zero
  Set("expand", REG_EXPAND_SZ, "%WINDIR%\\x", 12);
  Set("zeroOnly", REG_SZ, "", 1);
  Set("empty", REG_SZ, "", 0);
  Set("noTerminator", REG_SZ, "abc", 3);
  const DWORD dword = 7;
  Set("dword", REG_DWORD, &dword, sizeof dword);
  Set("binary", REG_BINARY, "ab", 2);

  struct Case {
    const char* name;
    bool ok;
    const char* value;
  };
  const Case cases[] = {
      {"sz", true, "\xD6\xD0\xCE\xC4"}, {"expand", true, "%WINDIR%\\x"},  // not expanded
      {"zeroOnly", true, ""},           {"empty", true, ""},
      {"noTerminator", true, "abc"},  // all three bytes are text
      {"dword", false, "unchanged"},    {"binary", false, "unchanged"},
      {"missing", false, "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, so a failed read that touched its output would show.
    std::string value = "unchanged";
    EXPECT_EQ(ReadRegString(key_.Get(), c.name, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(RegistryTest, RegValuePresent) {
  Set("there", REG_SZ, "x", 2);
  EXPECT_TRUE(RegValuePresent(key_.Get(), "there"));
  EXPECT_FALSE(RegValuePresent(key_.Get(), "absent"));
}

// Windows NT's RegDeleteKey refuses a key that still has subkeys, so the tree has to be taken down
// from its deepest level. The sample has both nesting (A\B\C) and siblings (A\D, E), which an
// enumeration that skips entries while deleting would leave behind.
TEST_F(RegistryTest, DeleteRegKeyTreeRemovesEverySubkey) {
  for (const char* sub : {"A", "A\\B", "A\\B\\C", "A\\D", "E"}) {
    RegKey k;
    ASSERT_EQ(RegCreateKeyExA(key_.Get(), sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.Receive(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k.Get(), "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
              ERROR_SUCCESS);
  }
  key_.Close();
  if (Win95Family()) {
    // Windows 95 and 98 delete the subkeys inside RegDeleteKey; Wine posing
    // as them does not, so only a key without subkeys can be checked there.
    EXPECT_TRUE(DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\QzTest\\Registry\\A\\B\\C"));
    GTEST_SKIP() << "Wine's RegDeleteKeyA keeps subkeys in Windows 95 mode";
  }
  EXPECT_TRUE(DeleteRegKeyTree(HKEY_CURRENT_USER, kKey));
  RegKey gone;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, gone.Receive()), ERROR_SUCCESS);
  EXPECT_FALSE(DeleteRegKeyTree(HKEY_CURRENT_USER, kKey));  // already gone
}

// Each test gets files in a directory of its own under the temporary folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
    // The name ends in non-ASCII bytes, so the helpers are tried with more than plain ASCII paths.
    dir_ = std::string(tmp) + "qzcf\xB2\xE2\xCA\xD4";
    // The result is not checked, because the call also fails when an aborted run left the
    // directory behind. What counts is that it exists afterwards.
    CreateDirectoryA(dir_.c_str(), nullptr);
    ASSERT_TRUE(DirectoryPresent(dir_));
  }
  // RemoveDirectoryA removes only empty directories, so the file goes first. A test that creates
  // anything else in here has to remove it itself.
  void TearDown() override {
    DeleteFileA((dir_ + "\\a.ini").c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::string dir_;
};

// The profile functions delete a key when given a null value, while an empty string stores an
// empty one. Reading back with "default" tells the two apart: a deleted key would return that
// word.
TEST_F(FilesTest, StoreProfileStringWritesEmptyValuesAndNeverDeletes) {
  const std::string ini = dir_ + "\\a.ini";
  ASSERT_TRUE(StoreProfileString("\xB6\xCE", "key", "value", ini));  // section "段"
  ASSERT_TRUE(StoreProfileString("\xB6\xCE", "other", "", ini));
  char buf[64] = {};
  GetPrivateProfileStringA("\xB6\xCE", "key", "default", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "value");
  GetPrivateProfileStringA("\xB6\xCE", "other", "default", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "");  // present with an empty value, not deleted

  ASSERT_TRUE(StoreProfileString("QzTest", "k", "v", ""));  // WIN.INI
  GetProfileStringA("QzTest", "k", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "v");
  // A null key removes the whole section, so the user's WIN.INI keeps nothing of the test.
  WriteProfileStringA("QzTest", nullptr, nullptr);
}

// A path that does not exist has no short form and comes back unchanged. For the existing
// directory only its presence is checked, as the short name depends on the volume.
TEST_F(FilesTest, ShortPathOfFallsBackToItsArgument) {
  const std::string missing = dir_ + "\\no such file.txt";
  EXPECT_EQ(ShortPathOf(missing), missing);
  EXPECT_EQ(ShortPathOf(""), "");
  const std::string shortDir = ShortPathOf(dir_);
  EXPECT_FALSE(shortDir.empty());
  EXPECT_TRUE(DirectoryPresent(shortDir));
}

// Restores an environment variable at the end of a test.
class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name), value_(ReadEnvironmentVar(name)) {
    // An empty buffer makes the call return the size needed including the ending zero, so 0 means
    // not set. The value alone could not tell an unset variable from an empty one.
    had_ = GetEnvironmentVariableA(name, nullptr, 0) != 0;
  }
  // A null value deletes the variable, which restores the state of one that was not set before.
  // Only the name's pointer is kept, so the name must outlive this object.
  ~SavedEnv() { SetEnvironmentVariableA(name_, had_ ? value_.c_str() : nullptr); }
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  const char* name_;
  std::string value_;
  bool had_ = false;
};

TEST_F(FilesTest, ReadEnvironmentVarGrowsItsBuffer) {
  SavedEnv saved("QZ_LONG");
  // With the ending zero, the lengths 254, 255 and 256 need 255, 256 and 257 bytes, just around a
  // 256-byte buffer. Length 0 stands for an unset variable, which must read as an empty string.
  for (const std::size_t length : {0, 1, 254, 255, 256, 5000}) {
    const std::string value(length, 'v');
    SetEnvironmentVariableA("QZ_LONG", length == 0 ? nullptr : value.c_str());
    EXPECT_EQ(ReadEnvironmentVar("QZ_LONG"), value) << length;
  }
}

// TMP is tried first, then TEMP, and the Windows directory serves when neither names an existing
// directory. The result ends in a backslash.
TEST_F(FilesTest, TempDirPathFallsBack) {
  // Wine's GetEnvironmentVariableA counts a double-byte value in UTF-16
  // units and cuts it there, so the directory has an ASCII name.
  const std::string dir = dir_ + "\\env";
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  SavedEnv tmp("TMP");
  SavedEnv temp("TEMP");
  const std::string ascii = ShortPathOf(dir);
  SetEnvironmentVariableA("TMP", ascii.c_str());
  EXPECT_EQ(TempDirPath(), ascii + "\\");

  SetEnvironmentVariableA("TMP", (ascii + "\\missing").c_str());
  // "\." stays in place, "\.." goes up to the parent and "\env" comes back down, so the path
  // resolves to the same directory.
  SetEnvironmentVariableA("TEMP", (ascii + "\\.\\..\\env\\").c_str());
  EXPECT_EQ(TempDirPath(), ascii + "\\");  // a full path without "." and ".."

  // TMP still names a missing directory at this point, so removing TEMP leaves only the Windows
  // directory.
  SetEnvironmentVariableA("TEMP", nullptr);
  EXPECT_EQ(TempDirPath(), EnsureTrailingBackslash(WindowsDirPath()));
  // Must happen before TearDown, which could not remove the parent while this directory is in it.
  RemoveDirectoryA(dir.c_str());
}

TEST(SystemTest, WindowsAndSystemDirectories) {
  const std::string win = WindowsDirPath();
  EXPECT_TRUE(DirectoryPresent(win));
  EXPECT_NE(win.back(), '\\');
  EXPECT_TRUE(DirectoryPresent(SystemDirPath()));
}

TEST(SystemTest, ShellFoldersOnlyFromWindows4) {
  // The low byte of the low word is the major version. Below 4 there are no shell folders, and
  // each of these functions must return an empty string instead of failing.
  if (LOBYTE(LOWORD(GetVersion())) < 4) {
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAMS), "");
    EXPECT_EQ(ProgramFilesDirPath(), "");
    EXPECT_EQ(CommonFilesDirPath(), "");
    return;
  }
  const std::string programs = SpecialFolderPath(CSIDL_PROGRAMS);
  EXPECT_TRUE(DirectoryPresent(programs)) << programs;
  EXPECT_NE(programs.back(), '\\');
  EXPECT_TRUE(DirectoryPresent(ProgramFilesDirPath())) << ProgramFilesDirPath();
  EXPECT_FALSE(CommonFilesDirPath().empty());
  EXPECT_EQ(CurrentVersionDir("NoSuchValue"), "");
}

TEST(SystemTest, VersionAndRights) {
  EXPECT_EQ(RunningOnNT(), !Win95Family());
  EXPECT_EQ(HasWin4Shell(), LOBYTE(LOWORD(GetVersion())) >= 4);
  EXPECT_EQ(HasWin4Shell(), HasWin4Shell());  // cached, same answer
  // The Windows 95 family has no administrator accounts, so the answer there is fixed. On NT it
  // depends on the user running the test and is not checked.
  if (Win95Family()) {
    EXPECT_TRUE(HasAdminRights());
  }
}

// Starts the probe with `commandLine` in `dir` and returns its output.
std::string RunProbe(const std::string& commandLine, const std::string& dir) {
  // The TRUE makes both pipe ends inheritable, which the child needs for its output. The read end
  // is taken out again below, as only this process uses it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  KernelHandle readEnd, writeEnd;
  if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &sa, 0)) {
    return "CreatePipe failed";
  }
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd.Get();
  si.hStdError = writeEnd.Get();
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, so it gets a copy instead of the constant
  // argument.
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si,
                      &pi)) {
    return "CreateProcess failed";
  }
  KernelHandle process(pi.hProcess), thread(pi.hThread);
  // This copy of the write end has to be closed before reading. While it stayed open the pipe
  // would not report its end, and the loop below would wait forever after the child had exited.
  writeEnd.Close();
  std::string out;
  char buf[512];
  DWORD n = 0;
  while (ReadFile(readEnd.Get(), buf, sizeof buf, &n, nullptr) && n > 0) {
    out.append(buf, n);
  }
  // Waiting comes after reading: a child that filled the pipe would block until someone read it
  // and so would not exit.
  WaitForSingleObject(process.Get(), 10000);
  // Carriage returns are dropped, so the expected text can use plain line feeds.
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  return out;
}

// Parameter 0 must be the full path even when a program is started by its bare name. The probe is
// expected next to the test program, whose own path gives the directory.
TEST(CommandLineTest, ParametersAndOwnPathOfAProgramStartedRelatively) {
  std::string self = CommandParam(0);
  ASSERT_TRUE(PathPresent(self)) << self;
  const std::string dir = self.substr(0, self.rfind('\\'));
  const std::string probe = dir + "\\qz_param_probe.exe";
  ASSERT_TRUE(PathPresent(probe));

  // Blanks and the tab both separate parameters, and quotes hold a path with a blank together. The
  // empty pair of quotes and the single quote at the end give no parameter, so the count is 4 and
  // "12" follows the path directly as parameter 3.
  const std::string out =
      RunProbe("qz_param_probe.exe /SL \"C:\\My Apps\\\xB0\xB2\xD7\xB0.exe\" \"\" 12\tx \"", dir);
  EXPECT_EQ(out, "param0=" + probe +
                     "\ncount=4\nparam1=/SL\nparam2=C:\\My Apps\\\xB0\xB2\xD7\xB0.exe\nparam3=12\n"
                     "param4=x\n");
}

}  // namespace
}  // namespace qz
