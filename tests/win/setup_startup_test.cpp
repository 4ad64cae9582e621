// Start-up of the setup program against the prefix's real directories,
// shell folders and files, under each Windows version.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>

#include "core/format/errors.h"
#include "core/startup_rules.h"
#include "core/text.h"
#include "engine/setup_state.h"
#include "engine/unique_path.h"
#include "install_test_support.h"
#include "setup/startup.h"
#include "win/dir_tree.h"
#include "win/path_attributes.h"
#include "win/system_dirs.h"

namespace qz {
namespace {

bool Win4() {
  return LOBYTE(LOWORD(GetVersion())) >= 4;
}

TEST(SetupStartupTest, DirectoryValuesOfAnAdministrator) {
  TSetupState& s = qz::Setup();
  s = TSetupState{};
  s.IsAdministrator = true;
  ComputeDirectoryValues(s);
  EXPECT_EQ(s.WinDir, WindowsDirPath());
  // Wine's system directory lies inside the Windows directory: no probe,
  // and it stays.
  EXPECT_EQ(s.SystemDir, SystemDirPath());
  EXPECT_EQ(s.SystemDriveDir, "C:");
  if (!Win4()) {
    EXPECT_EQ(s.ProgramFilesFolder, "C:\\Program Files");
    EXPECT_EQ(s.CommonFilesFolder, "C:\\Program Files\\Common Files");
    for (const auto& folder : s.UserShellFolders) {
      EXPECT_EQ(folder, "");
    }
    for (const auto& folder : s.CommonShellFolders) {
      EXPECT_EQ(folder, "");
    }
    // Every shell-folder constant, {group} included, is refused there.
    EXPECT_THROW(ExpandConstants("{group}\\x"), Exception);
    EXPECT_THROW(ExpandConstants("{userdesktop}"), Exception);
    return;
  }
  EXPECT_TRUE(DirectoryPresent(s.ProgramFilesFolder)) << s.ProgramFilesFolder;
  EXPECT_FALSE(s.CommonFilesFolder.empty());
  for (const auto& folder : s.UserShellFolders) {
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\') << folder;
  }
  for (const auto& folder : s.CommonShellFolders) {
    EXPECT_FALSE(folder.empty());
  }
  s.GroupName = "\xB9\xA4\xBE\xDF";  // "工具"
  EXPECT_EQ(ExpandConstants("{group}\\a.lnk"),
            s.CommonShellFolders[kCommonPrograms] + "\\\xB9\xA4\xBE\xDF\\a.lnk");
}

// A 32-bit program on 64-bit Windows: IsWow64Process, where the system has
// it, says so.
bool RunsUnderWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// The shipped setup is a 32-bit program: on 64-bit Windows the registry
// view it sees names the folder of 32-bit programs, where its {pf} belongs,
// and its system directory (the name it writes to) is redirected to SysWOW64.
TEST(SetupStartupTest, UnderWow64TheFoldersAreThoseOf32BitPrograms) {
  if (!RunsUnderWow64()) {
    GTEST_SKIP() << "not a 32-bit program on 64-bit Windows";
  }
  TSetupState& s = qz::Setup();
  s = TSetupState{};
  s.IsAdministrator = true;
  ComputeDirectoryValues(s);
  EXPECT_EQ(s.ProgramFilesFolder, "C:\\Program Files (x86)");
  EXPECT_EQ(s.CommonFilesFolder, "C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(ExpandConstants("{pf}\\a"), "C:\\Program Files (x86)\\a");
  EXPECT_EQ(s.SystemDir, SystemDirPath());
  EXPECT_EQ(ExpandConstants("{sys}\\a.dll"), s.SystemDir + "\\a.dll");
}

TEST(SetupStartupTest, ANonAdministratorGetsTheUserFoldersAsCommonFolders) {
  if (!Win4()) {
    GTEST_SKIP() << "no shell folders below Windows 4";
  }
  TSetupState& s = qz::Setup();
  s = TSetupState{};
  s.IsAdministrator = false;
  ComputeDirectoryValues(s);
  EXPECT_EQ(s.CommonShellFolders[0], s.UserShellFolders[0]);  // desktop
  EXPECT_EQ(s.CommonShellFolders[1], s.UserShellFolders[1]);  // start menu
  EXPECT_EQ(s.CommonShellFolders[2], s.UserShellFolders[2]);  // programs
  EXPECT_EQ(s.CommonShellFolders[3], s.UserShellFolders[3]);  // startup
}

TEST(SetupStartupTest, MakeUniquePathNamesAFreshPath) {
  const std::string temp = StripTrailingBackslash(TempDirPath());
  const std::regex shape(R"(.*\\qz-[0-9A-V]{5}\.tmp)");
  for (const std::string& dir : {temp, temp + "\\"}) {
    const std::string path = MakeUniquePath(dir, ".tmp");
    EXPECT_TRUE(std::regex_match(path, shape)) << path;
    EXPECT_EQ(path.substr(0, temp.size() + 1), temp + "\\");  // one backslash either way
    EXPECT_FALSE(PathPresent(path));
  }
}

// The temporary file is made in one step with the test for its name: taken
// names (a file, a directory) are passed over, the file is new and empty.
TEST(SetupStartupTest, CreateUniqueFilePassesOverTakenNames) {
  const std::string dir = MakeUniquePath(TempDirPath(), ".tmp");
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  // The names in the order a seed hands them out.
  std::minstd_rand generator(4711);
  const std::uint32_t start = generator() & ((1u << 25) - 1);
  const auto name = [&](std::uint32_t step) {
    return dir + "\\qz-" + EncodeBase32((start + step) % (1u << 25)) + ".tmp";
  };
  test::WriteFileText(name(1), "taken");
  ASSERT_TRUE(CreateDirectoryA(name(2).c_str(), nullptr));
  SeedUniquePaths(4711);
  std::optional<WinFile> file;
  const std::string made = CreateUniqueFile(dir, ".tmp", file);
  EXPECT_EQ(made, name(3));
  ASSERT_TRUE(file.has_value());
  file->Write("x", 1);
  file.reset();
  EXPECT_EQ(test::ReadFileText(made), "x");
  EXPECT_EQ(test::ReadFileText(name(1)), "taken");
  EXPECT_TRUE(DeleteDirTree(dir));
}

TEST(SetupStartupTest, DeleteDirTreeRemovesReadOnlyFilesAndSubdirectories) {
  const std::string root = MakeUniquePath(TempDirPath(), ".tmp");
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
  for (const std::string& file : {root + "\\a.txt", root + "\\sub\\\xCE\xC4.txt"}) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
    CloseHandle(h);
  }
  EXPECT_TRUE(DeleteDirTree(root));
  EXPECT_FALSE(PathPresent(root));
  EXPECT_FALSE(DeleteDirTree(root));  // nothing left to remove
}

// A link to the directory `target` at `link`.  Wine 8 makes no junctions
// (FSCTL_SET_REPARSE_POINT is not supported) but reports a Unix symbolic
// link to a directory as a directory with FILE_ATTRIBUTE_REPARSE_POINT, as
// Windows reports a junction; the link is made with ln from the Linux side.
bool MakeDirectoryLink(const std::string& link, const std::string& target) {
  using UnixNameFn = char*(__cdecl*)(const WCHAR*);
  const auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) {
    return false;
  }
  const auto toUnix = [&](const std::string& path) {
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) {
      return std::string();
    }
    char* name = unixName(wide);
    if (name == nullptr) {
      return std::string();
    }
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
  };
  // The link does not exist yet: its folder's name and its own.
  const std::size_t slash = link.find_last_of('\\');
  const std::string unixLink = toUnix(link.substr(0, slash)) + "/" + link.substr(slash + 1);
  std::string commandLine = "/bin/ln -s \"" + toUnix(target) + "\" \"" + unixLink + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA("Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine does not wait for a Linux program: the link is waited for.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const DWORD attrs = GetFileAttributesA(link.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    Sleep(50);
  }
  return false;
}

// A link in the tree, or the tree itself a link, to a folder of somebody
// else's: the link goes (Windows removes a junction with RemoveDirectory;
// Wine refuses to remove a link to a folder that is not empty, so only its
// target is checked), never the files it leads to.
TEST(SetupStartupTest, DeleteDirTreeNeverDeletesThroughALink) {
  const std::string base = MakeUniquePath(TempDirPath(), ".tmp");
  ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
  struct Case {
    const char* tree;  // below base: the folder deleted
    const char* link;  // below base: the link to the target
  };
  for (const Case& c : {Case{"tree1", "tree1\\sub\\link"}, Case{"tree2", "tree2"}}) {
    SCOPED_TRACE(c.tree);
    const std::string target = base + "\\target-" + c.tree;
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((target + "\\sub").c_str(), nullptr));
    test::WriteFileText(target + "\\keep.txt", "keep");
    test::WriteFileText(target + "\\sub\\keep.txt", "keep");
    const std::string tree = base + "\\" + c.tree;
    if (tree != base + "\\" + c.link) {
      ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryA((tree + "\\sub").c_str(), nullptr));
      test::WriteFileText(tree + "\\sub\\own.txt", "own");
    }
    if (!MakeDirectoryLink(base + "\\" + c.link, target)) {
      GTEST_SKIP() << "no directory link can be made here";
    }
    DeleteDirTree(tree);
    EXPECT_EQ(test::ReadFileText(target + "\\keep.txt"), "keep");
    EXPECT_EQ(test::ReadFileText(target + "\\sub\\keep.txt"), "keep");
    EXPECT_FALSE(PathPresent(tree + "\\sub\\own.txt"));
  }
}

}  // namespace
}  // namespace qz
