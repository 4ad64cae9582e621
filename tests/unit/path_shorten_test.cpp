#include "core/path_shorten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_pages.h"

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
    DropFirstPathSegment(dir, GbkLeadBytes());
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
    EXPECT_EQ(
        ShortenPathToWidth(path, ByteWidth, static_cast<int>(expected.size()), GbkLeadBytes()),
        expected);
  }
  // Narrower than the name: the name alone, never cut.
  EXPECT_EQ(ShortenPathToWidth(path, ByteWidth, 3, GbkLeadBytes()), "File.dat");
  EXPECT_EQ(ShortenPathToWidth(path, ByteWidth, 0, GbkLeadBytes()), "File.dat");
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
    EXPECT_EQ(ShortenPathToWidth(c.path, ByteWidth, c.width, GbkLeadBytes()), c.shown);
  }
}

// The double-byte characters are those of the system's code page: a byte
// that begins one in code page 936 or 932 is a character of its own in
// 1252 ("Caf\xE9" is "Café"), and 932 takes 0xA0..0xDF for single
// characters (half-width katakana) where 936 has lead bytes.
TEST(PathShortenTest, DoubleByteCharactersByTheCodePage) {
  using testing::kCp1252;
  using testing::kCp932;
  using testing::kCp936;
  struct Case {
    const char* name;
    const TLeadBytes* lead;
    const char* path;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {"1252", &kCp1252, "C:\\Caf\xE9\\Sub\\f.txt", 16, "C:\\...\\Sub\\f.txt"},
      {"936", &kCp936, "C:\\Caf\xE9\\Sub\\f.txt", 16, "C:\\...\\f.txt"},
      {"932", &kCp932, "C:\\Caf\xE9\\Sub\\f.txt", 16, "C:\\...\\f.txt"},
      {"932 katakana", &kCp932, "C:\\\xB1\xB2\xB3\xB4\xB5\\Sub\\f.txt", 16, "C:\\...\\Sub\\f.txt"},
      {"936 lead bytes", &kCp936, "C:\\\xB1\xB2\xB3\xB4\xB5\\Sub\\f.txt", 16, "C:\\...\\f.txt"},
      // A file name behind a trailing byte 0x5C: the name part ("\x95\x5C" is
      // one character in 932, a bullet and a backslash in 1252).
      {"932 name", &kCp932, "C:\\D\\\x95\\x.txt", 0, "\x95\\x.txt"},
      {"1252 name", &kCp1252, "C:\\D\\\x95\\x.txt", 0, "x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortenPathToWidth(c.path, ByteWidth, c.width, *c.lead), c.shown);
  }
}

}  // namespace
}  // namespace qz
