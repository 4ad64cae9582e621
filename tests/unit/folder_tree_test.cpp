/*
 * Checks how a directory is turned into the list of its ancestors, from the volume root down to
 * the directory itself, and how an entry of that list is turned back into a full path.
 * AncestorItems() builds the list, a caller may append closed subdirectories, and FolderItemPath()
 * needs the shown directory, the same list and an index. The helpers for depth, joining, drive
 * part and letter case are checked beside it. They take a lead-byte table, since the code page
 * decides whether a 0x5C byte separates two names.
 */
#include "core/folder_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_pages.h"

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
    const std::vector<FolderItem> items = AncestorItems(c.shownDir, GbkLeadBytes());
    EXPECT_EQ(Describe(items), c.items);
    // Bounded by both sizes, because a failed EXPECT_EQ above does not end the test and the lists
    // may differ in length.
    for (std::size_t i = 0; i < c.paths.size() && i < items.size(); ++i) {
      EXPECT_EQ(FolderItemPath(c.shownDir, items, static_cast<int>(i), GbkLeadBytes()), c.paths[i]);
    }
  }
}

TEST(FolderTreeTest, SubdirectoryPathsAndIndexesOutside) {
  std::vector<FolderItem> items = AncestorItems("C:\\A", GbkLeadBytes());
  items.push_back({"Sub", fkClosed});
  EXPECT_EQ(FolderItemPath("C:\\A", items, 2, GbkLeadBytes()), "C:\\A\\Sub");
  EXPECT_EQ(FolderItemPath("C:\\", AncestorItems("C:\\", GbkLeadBytes()), 0, GbkLeadBytes()),
            "C:\\");
  std::vector<FolderItem> rootItems = AncestorItems("C:\\", GbkLeadBytes());
  rootItems.push_back({"Sub", fkClosed});
  EXPECT_EQ(FolderItemPath("C:\\", rootItems, 1, GbkLeadBytes()),
            "C:\\Sub");  // no doubled backslash
  // The list has three items, so -1 and 3 are the nearest indexes outside it; both are answered
  // with an empty path.
  EXPECT_EQ(FolderItemPath("C:\\A", items, -1, GbkLeadBytes()), "");
  EXPECT_EQ(FolderItemPath("C:\\A", items, 3, GbkLeadBytes()), "");
}

TEST(FolderTreeTest, DepthJoinAndDrive) {
  struct DepthCase {
    const char* path;
    int depth;
  };
  // The root is level 1, be it a drive or a UNC share, and a trailing backslash adds no level. The
  // last path also ends in 0x5C, but there the byte belongs to a character.
  for (const DepthCase& c : {DepthCase{"C:\\", 1}, DepthCase{"C:\\A", 2}, DepthCase{"C:\\A\\", 2},
                             DepthCase{"\\\\server\\share", 1},
                             DepthCase{"\\\\server\\share\\A", 2}, DepthCase{"C:\\\xB1\x5C", 2}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathDepth(c.path, GbkLeadBytes()), c.depth);
  }
  EXPECT_EQ(JoinPath("C:\\A", "b", GbkLeadBytes()), "C:\\A\\b");
  EXPECT_EQ(JoinPath("C:\\", "b", GbkLeadBytes()), "C:\\b");
  // With no directory there is no separator either, so the name stays relative.
  EXPECT_EQ(JoinPath("", "b", GbkLeadBytes()), "b");
  EXPECT_EQ(JoinPath("C:\\\xB1\x5C", "b", GbkLeadBytes()),
            "C:\\\xB1\x5C\\b");  // 0x5C trailing byte
  EXPECT_EQ(DrivePartOf("c:\\x", GbkLeadBytes()), "c:");
  // The drive part stops before the backslash that the root item of AncestorItems() keeps.
  EXPECT_EQ(DrivePartOf("\\\\srv\\sh\\x\\y", GbkLeadBytes()), "\\\\srv\\sh");
  EXPECT_EQ(DrivePartOf("\\\\srv\\sh", GbkLeadBytes()), "\\\\srv\\sh");
  EXPECT_EQ(DrivePartOf("x\\y", GbkLeadBytes()), "");
}

TEST(FolderTreeTest, DisplayNamesFollowTheVolume) {
  struct Case {
    const char* name;
    bool preserves, sensitive;
    const char* shown;
  };
  // A name is shown in lower case if the volume does not preserve case, or if it is all capitals
  // on a volume that preserves case but ignores it: WINDOWS becomes windows, Program Files stays.
  // The drive root keeps its capital letter all the same.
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
    EXPECT_EQ(FolderDisplayName(c.name, c.preserves, c.sensitive, GbkLeadBytes()), c.shown);
  }
  // Double-byte characters keep their trailing bytes even where they look
  // like letters ("\xC4\x41" ends in 'A').
  EXPECT_EQ(AsciiLower("AB\xC4\x41", GbkLeadBytes()), "ab\xC4\x41");
  // Only the first two letters change: 0x61 follows the lead byte 0xC4 and is half of a character.
  EXPECT_EQ(AsciiUpper("ab\xC4\x61", GbkLeadBytes()), "AB\xC4\x61");
}

// The double-byte characters are those of the system's code page: a byte
// that begins one in code page 936 or 932 is a character of its own in
// 1252 ("Caf\xE9" is "Café"), 932 takes 0xA0..0xDF for single characters
// (half-width katakana) where 936 has lead bytes, and "\x95\x5C" is one
// character in 932 and 936, a bullet and a backslash in 1252.
TEST(FolderTreeTest, DoubleByteCharactersByTheCodePage) {
  using testing::kCp1252;
  using testing::kCp932;
  using testing::kCp936;
  struct Case {
    const char* name;
    const TLeadBytes* lead;
    const char* shownDir;
    const char* items;
    std::vector<const char*> paths;  // of each item
    int depth;
  };
  // The same bytes split differently by page. In "Caf\xE9\Sub", 1252 finds a separator behind 0xE9
  // and so three levels; 932 and 936 join 0xE9 and the 0x5C into one character, which leaves two.
  const Case cases[] = {
      {"1252",
       &kCp1252,
       "C:\\Caf\xE9\\Sub",
       "C:\\(o) Caf\xE9(o) Sub(c) ",
       {"C:\\", "C:\\Caf\xE9", "C:\\Caf\xE9\\Sub"},
       3},
      {"936",
       &kCp936,
       "C:\\Caf\xE9\\Sub",
       "C:\\(o) Caf\xE9\\Sub(c) ",
       {"C:\\", "C:\\Caf\xE9\\Sub"},
       2},
      {"932",
       &kCp932,
       "C:\\Caf\xE9\\Sub",
       "C:\\(o) Caf\xE9\\Sub(c) ",
       {"C:\\", "C:\\Caf\xE9\\Sub"},
       2},
      {"932 katakana",
       &kCp932,
       "C:\\\xB1\\Sub",
       "C:\\(o) \xB1(o) Sub(c) ",
       {"C:\\", "C:\\\xB1", "C:\\\xB1\\Sub"},
       3},
      {"936 lead byte",
       &kCp936,
       "C:\\\xB1\\Sub",
       "C:\\(o) \xB1\\Sub(c) ",
       {"C:\\", "C:\\\xB1\\Sub"},
       2},
      {"932 trailing backslash",
       &kCp932,
       "C:\\\x95\\\\Sub",
       "C:\\(o) \x95\\(o) Sub(c) ",
       {"C:\\", "C:\\\x95\\", "C:\\\x95\\\\Sub"},
       3},
      {"1252 bullet",
       &kCp1252,
       "C:\\\x95\\Sub",
       "C:\\(o) \x95(o) Sub(c) ",
       {"C:\\", "C:\\\x95", "C:\\\x95\\Sub"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FolderItem> items = AncestorItems(c.shownDir, *c.lead);
    EXPECT_EQ(Describe(items), c.items);
    // Fatal, unlike the checks around it: the loop below uses the size of the items to index the
    // expected paths as well.
    ASSERT_EQ(items.size(), c.paths.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(FolderItemPath(c.shownDir, items, static_cast<int>(i), *c.lead), c.paths[i]);
    }
    EXPECT_EQ(PathDepth(c.shownDir, *c.lead), c.depth);
  }
  // A trailing byte that is a letter in 932 and 936, a letter of its own
  // after an accented one in 1252.
  EXPECT_EQ(AsciiLower("\xE9\x41", kCp1252), "\xE9\x61");
  EXPECT_EQ(AsciiLower("\xE9\x41", kCp932), "\xE9\x41");
  // In 1252 the directory already ends in a separator and gets no second one; in 932 that last
  // 0x5C is a trailing byte, so a backslash has to be added.
  EXPECT_EQ(JoinPath("C:\\\x95\\", "b", kCp1252), "C:\\\x95\\b");
  EXPECT_EQ(JoinPath("C:\\\x95\\", "b", kCp932), "C:\\\x95\\\\b");
}

}  // namespace
}  // namespace qz
