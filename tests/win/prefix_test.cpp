// Checks of the test prefixes themselves: every Windows-tier test relies on
// the prefix posing as the Windows version it was made for, and on the
// Chinese code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

struct Expected {
  unsigned major, minor;
  DWORD platform;
};

TEST(PrefixTest, PosesAsItsWindowsVersion) {
  const char* ver = std::getenv("QZ_WINVER");
  if (ver == nullptr) {
    GTEST_SKIP() << "not started by scripts/wine/run.sh";
  }
  const std::map<std::string, Expected> table = {
      {"win95", {4, 0, VER_PLATFORM_WIN32_WINDOWS}}, {"win98", {4, 10, VER_PLATFORM_WIN32_WINDOWS}},
      {"nt351", {3, 51, VER_PLATFORM_WIN32_NT}},     {"nt40", {4, 0, VER_PLATFORM_WIN32_NT}},
      {"winxp", {5, 1, VER_PLATFORM_WIN32_NT}},      {"win10", {6, 2, VER_PLATFORM_WIN32_NT}},
  };
  const auto it = table.find(ver);
  ASSERT_NE(it, table.end()) << ver;

  const DWORD v = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(v)), it->second.major);
  EXPECT_EQ(HIBYTE(LOWORD(v)), it->second.minor);
  // The high bit of GetVersion is set on the Windows 95 family.
  EXPECT_EQ((v & 0x80000000u) != 0, it->second.platform == VER_PLATFORM_WIN32_WINDOWS);

  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, it->second.platform);
}

TEST(PrefixTest, AnsiCodePageIsChinese) {
  EXPECT_EQ(GetACP(), 936u);
  // "中文" in GB2312 round-trips through the system's conversion.
  const char gbk[] = "中文";
  ASSERT_EQ(sizeof gbk, 5u);
  wchar_t wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 8), 3);
  EXPECT_EQ(wide[0], 0x4E2D);
  EXPECT_EQ(wide[1], 0x6587);
}

TEST(PrefixTest, ChineseFileNamesWork) {
  char tmp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
  const std::string path = std::string(tmp) + "安装程序.txt";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  WIN32_FIND_DATAA found{};
  HANDLE f = FindFirstFileA(path.c_str(), &found);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FindClose(f);
  EXPECT_STREQ(found.cFileName, "安装程序.txt");
  EXPECT_TRUE(DeleteFileA(path.c_str()));
}

}  // namespace
