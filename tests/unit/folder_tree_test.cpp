#include "core/folder_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

std::string Describe(const std::vector<FolderItem>& items) {
  std::string out;
  for (const FolderItem& item : items) {
    out += item.text + (item.kind == fkOpen ? "(o) " : item.kind == fkCurrent ? "(c) " : "(-) ");
  }
  return out;
}

TEST(FolderTreeTest, AncestorChainsAndTheirPaths) {
  struct Case {
    const char* shownDir;
    const char* items;
    std::vector<const char*> paths;  // of each item
  };
  const Case cases[] = {
      {"C:\\", "C:\\(c) ", {"C:\\"}},
      {"C:\\A\\B", "C:\\(o) A(o) B(c) ", {"C:\\", "C:\\A", "C:\\A\\B"}},
      {"C:\\A\\B\\C", "C:\\(o) A(o) B(o) C(c) ", {"C:\\", "C:\\A", "C:\\A\\B", "C:\\A\\B\\C"}},
      {"\\\\server\\share", "\\\\server\\share\\(c) ", {"\\\\server\\share\\"}},
      {"\\\\server\\share\\A",
       "\\\\server\\share\\(o) A(c) ",
       {"\\\\server\\share\\", "\\\\server\\share\\A"}},
      // "\xB1\x5C" is one double-byte character whose trailing byte is 0x5C.
      {"D:\\\xB1\x5C\\\xD6\xD0\xCE\xC4",
       "D:\\(o) \xB1\x5C(o) \xD6\xD0\xCE\xC4(c) ",
       {"D:\\", "D:\\\xB1\x5C", "D:\\\xB1\x5C\\\xD6\xD0\xCE\xC4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownDir);
    const std::vector<FolderItem> items = AncestorItems(c.shownDir);
    EXPECT_EQ(Describe(items), c.items);
    for (std::size_t i = 0; i < c.paths.size() && i < items.size(); ++i) {
      EXPECT_EQ(FolderItemPath(c.shownDir, items, static_cast<int>(i)), c.paths[i]);
    }
  }
}

TEST(FolderTreeTest, SubdirectoryPathsAndIndexesOutside) {
  std::vector<FolderItem> items = AncestorItems("C:\\A");
  items.push_back({"Sub", fkClosed});
  EXPECT_EQ(FolderItemPath("C:\\A", items, 2), "C:\\A\\Sub");
  EXPECT_EQ(FolderItemPath("C:\\", AncestorItems("C:\\"), 0), "C:\\");
  std::vector<FolderItem> rootItems = AncestorItems("C:\\");
  rootItems.push_back({"Sub", fkClosed});
  EXPECT_EQ(FolderItemPath("C:\\", rootItems, 1), "C:\\Sub");  // no doubled backslash
  EXPECT_EQ(FolderItemPath("C:\\A", items, -1), "");
  EXPECT_EQ(FolderItemPath("C:\\A", items, 3), "");
}

TEST(FolderTreeTest, DepthJoinAndDrive) {
  struct DepthCase {
    const char* path;
    int depth;
  };
  for (const DepthCase& c : {DepthCase{"C:\\", 1}, DepthCase{"C:\\A", 2}, DepthCase{"C:\\A\\", 2},
                             DepthCase{"\\\\server\\share", 1},
                             DepthCase{"\\\\server\\share\\A", 2}, DepthCase{"C:\\\xB1\x5C", 2}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathDepth(c.path), c.depth);
  }
  EXPECT_EQ(JoinPath("C:\\A", "b"), "C:\\A\\b");
  EXPECT_EQ(JoinPath("C:\\", "b"), "C:\\b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(JoinPath("C:\\\xB1\x5C", "b"), "C:\\\xB1\x5C\\b");  // 0x5C trailing byte
  EXPECT_EQ(DrivePartOf("c:\\x"), "c:");
  EXPECT_EQ(DrivePartOf("\\\\srv\\sh\\x\\y"), "\\\\srv\\sh");
  EXPECT_EQ(DrivePartOf("\\\\srv\\sh"), "\\\\srv\\sh");
  EXPECT_EQ(DrivePartOf("x\\y"), "");
}

TEST(FolderTreeTest, DisplayNamesFollowTheVolume) {
  struct Case {
    const char* name;
    bool preserves, sensitive;
    const char* shown;
  };
  const Case cases[] = {
      {"WINDOWS", true, false, "windows"},
      {"Program Files", true, false, "Program Files"},
      {"C:\\", true, false, "C:\\"},
      {"WINDOWS", true, true, "WINDOWS"},
      {"WINDOWS", false, false, "windows"},
      {"Mixed", false, false, "mixed"},
      {"\xB3\xCC\xD0\xF2", true, false, "\xB3\xCC\xD0\xF2"},  // no letters: unchanged
      {"", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderDisplayName(c.name, c.preserves, c.sensitive), c.shown);
  }
  // Double-byte characters keep their trailing bytes even where they look
  // like letters ("\xC4\x41" ends in 'A').
  EXPECT_EQ(AsciiLower("AB\xC4\x41"), "ab\xC4\x41");
  EXPECT_EQ(AsciiUpper("ab\xC4\x61"), "AB\xC4\x61");
}

}  // namespace
}  // namespace qz
