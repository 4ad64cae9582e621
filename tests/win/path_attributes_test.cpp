/*
 * Checks the path queries against the real file system: drive roots, trailing backslashes, Chinese
 * names, missing paths and the process error mode. SetUp() makes a directory holding one empty
 * file before each test and TearDown() removes both, so the tests can rely on these two being
 * there. The Windows directory serves as a second path that surely exists and supplies the drive
 * root.
 */
#include "win/path_attributes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

std::string WindowsDir() {
  char buf[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  return std::string(buf, n);
}

// A directory of the test's own under the prefix's temporary folder, with
// one file in it; removed again at the end.
class PathAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
    dir_ = std::string(tmp) + "qzpa\xB2\xE2\xCA\xD4";  // "qzpa测试"
    file_ = dir_ + "\\\xCE\xC4\xBC\xFE.txt";           // "文件.txt"
    // Accepts a directory left behind by an interrupted run. GetLastError() is read only when the
    // creation has failed.
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE h = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  void TearDown() override {
    // The file goes first, since RemoveDirectoryA removes only empty directories.
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::string dir_, file_;
};

TEST_F(PathAttributesTest, DriveRootIsAskedForItself) {
  // The root has to keep its backslash: "C:" alone means the current directory of that drive.
  const std::string root = WindowsDir().substr(0, 3);  // "C:\"
  ASSERT_EQ(root.substr(1), ":\\");
  EXPECT_TRUE(DirectoryPresent(root));
  EXPECT_TRUE(PathPresent(root));
  EXPECT_NE(QueryPathAttributes(root) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(PathAttributesTest, TrailingBackslashIsIgnored) {
  const std::string win = WindowsDir();
  EXPECT_EQ(QueryPathAttributes(win + "\\"), QueryPathAttributes(win));
  EXPECT_TRUE(DirectoryPresent(win + "\\"));
  EXPECT_TRUE(DirectoryPresent(dir_ + "\\"));
}

TEST_F(PathAttributesTest, FilesAndDirectoriesWithChineseNames) {
  EXPECT_TRUE(PathPresent(file_));
  EXPECT_FALSE(DirectoryPresent(file_));
  EXPECT_TRUE(PathPresent(dir_));
  EXPECT_TRUE(DirectoryPresent(dir_));
}

TEST_F(PathAttributesTest, MissingAndEmptyPaths) {
  // The last path goes through a file as if it were a directory.
  for (const std::string& path : {std::string(), dir_ + "\\missing", dir_ + "\\missing\\",
                                  std::string("Q:\\no\\such\\dir"), file_ + "\\sub"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(QueryPathAttributes(path), kInvalidAttributes);
    EXPECT_FALSE(PathPresent(path));
    EXPECT_FALSE(DirectoryPresent(path));
  }
}

TEST_F(PathAttributesTest, ErrorModeIsRestored) {
  const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  QueryPathAttributes(dir_);
  QueryPathAttributes("");
  // SetErrorMode returns the mode it replaces, so this one call reads what the queries left and
  // puts the original mode back.
  EXPECT_EQ(SetErrorMode(before), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
}

}  // namespace
}  // namespace qz
