#include "core/path_shorten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Every byte one pixel wide: the width limit is a byte count.
int ByteWidth(const std::string& text) {
  return static_cast<int>(text.size());
}

TEST(PathShortenTest, DropFirstPathSegmentSteps) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\\", ""},
      {"\\Program Files\\App\\", "\\...\\App\\"},
      {"\\...\\App\\Data\\", "\\...\\Data\\"},
      {"\\...\\Data\\", "\\...\\"},
      {"Program Files\\App\\", "...\\App\\"},
      {"App\\", "...\\"},
      {"...\\", ""},
      {"\\.a\\b\\c\\", "\\...\\c\\"},  // a leading full stop is taken for "...\"
      // 0x5C as the trailing byte of a double-byte character is no backslash.
      {"\\\xB1\x5C\xD7\xBC\\x\\", "\\...\\x\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string dir = c.in;
    DropFirstPathSegment(dir);
    EXPECT_EQ(dir, c.out);
  }
}

TEST(PathShortenTest, ShrinksStepByStepToTheName) {
  const std::string path = "C:\\Program Files\\App\\Data\\File.dat";
  const std::vector<std::string> steps = {
      path,
      "C:\\...\\App\\Data\\File.dat",
      "C:\\...\\Data\\File.dat",
      "C:\\...\\File.dat",
      "...\\File.dat",
      "File.dat",
  };
  for (const std::string& expected : steps) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(ShortenPathToWidth(path, ByteWidth, static_cast<int>(expected.size())), expected);
  }
  // Narrower than the name: the name alone, never cut.
  EXPECT_EQ(ShortenPathToWidth(path, ByteWidth, 3), "File.dat");
  EXPECT_EQ(ShortenPathToWidth(path, ByteWidth, 0), "File.dat");
}

TEST(PathShortenTest, CasesOfTheRule) {
  struct Case {
    const char* path;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\a.txt", 100, "C:\\a.txt"},                            // fits: kept
      {"", 0, ""},                                                // nothing to take
      {"VeryLongFileName.txt", 3, "VeryLongFileName.txt"},        // a name alone is never cut
      {"C:\\.a\\b\\c\\File.dat", 17, "C:\\...\\c\\File.dat"},     // two directories at once
      {"C:File.dat", 8, "File.dat"},                              // a drive without directory
      {"dir\\sub\\f", 8, "...\\f"},                               // a relative path
      {"\\\\server\\share\\dir\\f", 16, "\\...\\share\\dir\\f"},  // a UNC path
      // Double-byte directory names go whole ("\xB3\xCC\xD0\xF2" is two
      // characters, the second with a trailing byte 0x5C in "\xB1\x5C").
      {"D:\\\xB3\xCC\xD0\xF2\\\xB1\x5C\\f.txt", 15, "D:\\...\\\xB1\x5C\\f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ShortenPathToWidth(c.path, ByteWidth, c.width), c.shown);
  }
}

}  // namespace
}  // namespace qz
