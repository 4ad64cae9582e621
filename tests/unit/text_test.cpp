#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qz {
namespace {

struct PathCase {
  const char* in;
  const char* ensured;
  const char* stripped;
  const char* strippedKeepRoot;
};

TEST(TextTest, TrailingBackslashRules) {
  const PathCase cases[] = {
      {"", "", "", ""},
      {"C:", "C:\\", "C:", "C:"},
      {"C:\\", "C:\\", "C:", "C:\\"},
      {"\\", "\\", "", "\\"},
      {"C:\\APP\\", "C:\\APP\\", "C:\\APP", "C:\\APP"},
      {"C:\\APP", "C:\\APP\\", "C:\\APP", "C:\\APP"},
      {"A\\\\", "A\\\\", "A\\", "A\\"},  // only one backslash goes
      {"\\\\", "\\\\", "\\", "\\"},
      // The last byte decides: the trailing byte of this GBK character is
      // 0x5C, so it counts as a backslash.
      {"C:\\\xD5\\", "C:\\\xD5\\", "C:\\\xD5", "C:\\\xD5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EnsureTrailingBackslash(c.in), c.ensured);
    EXPECT_EQ(StripTrailingBackslash(c.in), c.stripped);
    EXPECT_EQ(StripTrailingBackslashKeepRoot(c.in), c.strippedKeepRoot);
  }
}

TEST(TextTest, SameTextAsciiCaseFoldsOnlyLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"UNINST1.000", "uninst1.000", true},
      {"/U", "/u", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"[", "{", false},  // 0x5B and 0x7B are no letters
      {"示例.TXT", "示例.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameTextAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(TextTest, DirectoryPartKeepsItsLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\APP\\A.DLL", "C:\\APP\\"}, {"C:A.DLL", "C:"},       {"A.DLL", ""},
      {"C:\\APP\\", "C:\\APP\\"},      {"\\\\S\\X", "\\\\S\\"}, {"", ""},
  };
  for (const auto& [path, dir] : cases) {
    EXPECT_EQ(DirectoryPartOf(path), dir) << path;
  }
}

TEST(TextTest, QuoteIfSpaced) {
  const std::pair<std::string, std::string> cases[] = {
      {" C:\\Program Files\\A.EXE ", "\"C:\\Program Files\\A.EXE\""},
      {"\"C:\\Program Files\\A.EXE\"", "\"C:\\Program Files\\A.EXE\""},
      {"C:\\APP.EXE", "C:\\APP.EXE"},
      {"\t\r\nC:\\APP.EXE\x01 ", "C:\\APP.EXE"},
      {"", ""},
      {"   ", ""},
      {"\"", "\""},
      {"\" \"", "\" \""},
      // Quoted at one end only: quoted again as a whole.
      {"\"C:\\A B", "\"\"C:\\A B\""},
      {std::string("A\0B C", 5), std::string("\"A\0B C\"", 7)},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(QuoteIfSpaced(in), out);
  }
}

TEST(TextTest, ReplaceEveryNeverSearchesInsertedText) {
  struct Case {
    std::string text, from, to, result;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"}, {"abab", "ab", "", ""},
      {"abc", "", "x", "abc"},      {"{app}\\{app}", "{app}", "C:\\{app}", "C:\\{app}\\C:\\{app}"},
      {"ABC", "b", "x", "ABC"},  // case-sensitive
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceEvery(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << c.text << " / " << c.from << " -> " << c.to;
  }
}

TEST(TextTest, FitLengthReportsShortening) {
  std::string text(255, 'x');
  EXPECT_TRUE(FitLength(text, 10));
  EXPECT_EQ(text, std::string(10, 'x'));
  EXPECT_FALSE(FitLength(text, 10));  // same length is not smaller
  EXPECT_FALSE(FitLength(text, 12));
  EXPECT_EQ(text, std::string(10, 'x') + std::string(2, '\0'));
  EXPECT_TRUE(FitLength(text, 0));
  EXPECT_TRUE(text.empty());
}

std::vector<std::string> ScanAll(std::string_view text) {
  std::vector<std::string> params;
  std::size_t pos = 0;
  for (;;) {
    std::string p = ScanNextParam(text, pos);
    if (p.empty()) {
      return params;
    }
    params.push_back(p);
  }
}

TEST(TextTest, ScanNextParamSplitsCommandLines) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"/DIR=\"C:\\My Apps\" /SL", V{"/DIR=C:\\My Apps", "/SL"}},
      {"\"\" x", V{"x"}},
      {"\"\"\"\"x", V{"x"}},
      {"a\tb", V{"a", "b"}},
      {"a\"b c\"d", V{"ab cd"}},
      {"", V{}},
      {"  \t\r\n ", V{}},
      {"\"", V{}},
      {"a \"", V{"a"}},  // a lone quote at the end ends the list
      {"\"unterminated run", V{"unterminated run"}},
      {"\"\xD6\xD0 \xCE\xC4\" /x", V{"\xD6\xD0 \xCE\xC4", "/x"}},
      {std::string("a\0b", 3), V{"a"}},  // the text ends at a zero byte
      {"/SL \"C:\\SETUP.EXE\" 1024 2048", V{"/SL", "C:\\SETUP.EXE", "1024", "2048"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ScanAll(text), expected);
  }
}

TEST(TextTest, ScanNextParamAdvancesPosition) {
  const std::string text = "  one \"t w o\"  three";
  std::size_t pos = 0;
  EXPECT_EQ(ScanNextParam(text, pos), "one");
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(ScanNextParam(text, pos), "t w o");
  EXPECT_EQ(pos, 13u);
  EXPECT_EQ(ScanNextParam(text, pos), "three");
  EXPECT_EQ(pos, text.size());
  EXPECT_EQ(ScanNextParam(text, pos), "");
  EXPECT_EQ(pos, text.size());
  pos = text.size() + 10;  // a position past the end is the end
  EXPECT_EQ(ScanNextParam(text, pos), "");
}

TEST(TextTest, ScanNextParamCutsLongPlainWordsIntoTheNextParameter) {
  const std::string word(kMaxParamLength + 10, 'w');
  EXPECT_EQ(ScanAll(word + " x"), (std::vector<std::string>{std::string(kMaxParamLength, 'w'),
                                                            std::string(10, 'w'), "x"}));
}

TEST(TextTest, ScanNextParamDropsTheExcessOfLongQuotedRuns) {
  // The blanks inside the over-long quoted run must not split it into
  // parameters of their own.
  std::string run;
  while (run.size() < kMaxParamLength + 100) {
    run += "ab c ";
  }
  const auto params = ScanAll("\"" + run + "\" /next");
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0], run.substr(0, kMaxParamLength));
  EXPECT_EQ(params[1], "/next");

  // A plain run behind the cut run starts the next parameter, as any cut
  // word does.
  const auto prefixed = ScanAll("/DIR=\"" + run + "\"tail next");
  ASSERT_EQ(prefixed.size(), 3u);
  EXPECT_EQ(prefixed[0], "/DIR=" + run.substr(0, kMaxParamLength - 5));
  EXPECT_EQ(prefixed[1], "tail");
  EXPECT_EQ(prefixed[2], "next");
}

TEST(TextTest, CommandLineTailPassesOverTheProgramName) {
  const std::pair<std::string, std::string> cases[] = {
      {"SETUP.EXE /SL x", "/SL x"},
      {"\"C:\\Program Files\\SETUP.EXE\" /DIR=x", "/DIR=x"},
      {"\"C:\\My Dir\"\\SETUP.EXE   a b", "a b"},
      {"SETUP.EXE", ""},
      {"SETUP.EXE    ", ""},
      {"", ""},
      {"SETUP.EXE\t/SL", ""},        // a tab does not end the program name
      {"SETUP.EXE \t/SL", "\t/SL"},  // nor is it skipped behind it
      {"\"unterminated quote /SL", ""},
  };
  for (const auto& [line, tail] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(CommandLineTailOf(line), tail);
  }
}

TEST(TextTest, ParamsStopAtTheFirstEmptyOne) {
  // The lone quote at the end ends the list.
  const std::string tail = "/SL \"C:\\A B\\SETUP.EXE\" 100 \"";
  EXPECT_EQ(CountParams(tail), 3);
  EXPECT_EQ(ParamAt(tail, 1), "/SL");
  EXPECT_EQ(ParamAt(tail, 2), "C:\\A B\\SETUP.EXE");
  EXPECT_EQ(ParamAt(tail, 3), "100");
  EXPECT_EQ(ParamAt(tail, 4), "");
  EXPECT_EQ(ParamAt(tail, 0), "");
  // Anywhere else a lone quote opens a run to the end of the text.
  EXPECT_EQ(CountParams("x \" 200"), 2);
  EXPECT_EQ(ParamAt("x \" 200", 2), " 200");
  EXPECT_EQ(CountParams(""), 0);
  EXPECT_EQ(CountParams("a \"\" b"), 2);  // an empty pair is skipped, not a stop
}

TEST(TextTest, HexTextGoesBothWays) {
  const std::string bytes(
      "\x00\x01\x7F\x80\xFF"
      "ab",
      7);
  EXPECT_EQ(HexText(bytes), "00017F80FF6162");
  EXPECT_EQ(BytesFromHexText("00017F80FF6162"), bytes);
  EXPECT_EQ(BytesFromHexText("00017f80ff6162"), bytes);
  EXPECT_EQ(BytesFromHexText(""), std::string());
  for (const char* bad : {"0", "0G", "-1", "1 2 "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(BytesFromHexText(bad).has_value());
  }
}

}  // namespace
}  // namespace qz
