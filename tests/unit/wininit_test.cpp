// The WININIT.INI rewrite: where the move line lands and that every other
// line survives.
#include "core/wininit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qz {
namespace {

// An empty optional stands for a file that does not exist, as opposed to one that exists with no
// text. Both must give a new section holding just the move.
struct Case {
  const char* name;
  std::optional<std::string> oldText;
  std::string expected;
};

// The line goes behind the last line of the first rename section, just before the next header, or
// into a new section at the end of the text. Headers match in any letter case with blanks around
// them. LF and CR ends become CR LF: "[rename]\nNUL=C:\X\r[b]\nq\n" splits into four lines and the
// move lands between the second and third.
TEST(WininitTest, MoveLineLandsAtTheEndOfTheRenameSection) {
  const std::string move = "C:\\PROGRA~1\\APP\\A.DLL=C:\\PROGRA~1\\APP\\QZ-AB.TMP";
  const Case cases[] = {
      {"absent", std::nullopt, "[rename]\r\n" + move + "\r\n"},
      {"empty file", std::string(), "[rename]\r\n" + move + "\r\n"},
      {"rename followed by another section",
       std::string("[rename]\r\nNUL=C:\\OLD.TXT\r\n[other]\r\nkey=value\r\n"),
       "[rename]\r\nNUL=C:\\OLD.TXT\r\n" + move + "\r\n[other]\r\nkey=value\r\n"},
      {"rename last", std::string("[other]\r\nk=v\r\n[rename]\r\nNUL=C:\\X\r\n"),
       "[other]\r\nk=v\r\n[rename]\r\nNUL=C:\\X\r\n" + move + "\r\n"},
      {"header in capitals", std::string("[RENAME]\r\nNUL=C:\\X\r\n[Z]\r\n"),
       "[RENAME]\r\nNUL=C:\\X\r\n" + move + "\r\n[Z]\r\n"},
      {"header with blanks around it", std::string("  [Rename] \t\r\n[z]\r\n"),
       "  [Rename] \t\r\n" + move + "\r\n[z]\r\n"},
      {"no rename section", std::string("[other]\r\nk=v\r\n"),
       "[other]\r\nk=v\r\n[rename]\r\n" + move + "\r\n"},
      {"last line without line end", std::string("[rename]\r\nNUL=C:\\X"),
       "[rename]\r\nNUL=C:\\X\r\n" + move + "\r\n"},
      {"LF and CR line ends", std::string("[rename]\nNUL=C:\\X\r[b]\nq\n"),
       "[rename]\r\nNUL=C:\\X\r\n" + move + "\r\n[b]\r\nq\r\n"},
      {"empty lines and a second rename section kept",
       std::string("\r\n[rename]\r\n\r\n[a]\r\n[rename]\r\n"),
       "\r\n[rename]\r\n\r\n" + move + "\r\n[a]\r\n[rename]\r\n"},
      {"a line that only mentions brackets is no header",
       std::string("[rename]\r\nNUL=C:\\[x]\r\n"), "[rename]\r\nNUL=C:\\[x]\r\n" + move + "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddWininitMove(c.oldText, move), c.expected) << c.name;
  }
}

// Taking a move back drops only its own line of the rename section: the
// moves other programs queued, the same text in another section and the
// other sections stay.
TEST(WininitTest, RemovedMoveLeavesEverythingElse) {
  // A line matches when it equals the move apart from letter case and surrounding blanks, and each
  // match in the rename section goes. The section's header stays even when nothing is left under
  // it.
  const std::string move = "C:\\APP\\A.DLL=C:\\APP\\QZ-AB.TMP";
  const struct {
    const char* name;
    std::string oldText;
    std::string expected;
  } cases[] = {
      {"the only move", "[rename]\r\n" + move + "\r\n", "[rename]\r\n"},
      {"among other moves", "[rename]\r\nNUL=C:\\X\r\n" + move + "\r\nC:\\Y=C:\\Z\r\n",
       "[rename]\r\nNUL=C:\\X\r\nC:\\Y=C:\\Z\r\n"},
      {"other letter case, blanks around it, no line end",
       "[RENAME]\r\n  c:\\app\\a.dll=c:\\app\\qz-ab.tmp \t", "[RENAME]\r\n"},
      {"twice", "[rename]\r\n" + move + "\r\n" + move + "\r\n", "[rename]\r\n"},
      {"the same text in another section stays",
       "[other]\r\n" + move + "\r\n[rename]\r\n" + move + "\r\n[z]\r\nk=v\r\n",
       "[other]\r\n" + move + "\r\n[rename]\r\n[z]\r\nk=v\r\n"},
      {"not there", "[rename]\nNUL=C:\\X\n", "[rename]\r\nNUL=C:\\X\r\n"},
      {"empty file", "", ""},
  };
  // Line ends are rewritten to CR LF even when no line matches, as "not there" shows.
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveWininitMove(c.oldText, move), c.expected) << c.name;
  }
  // What was added comes off again.
  const std::string before = "[rename]\r\nNUL=C:\\X\r\n[other]\r\nk=v\r\n";
  // The round trip gives back the exact text only because it already has a rename section and CR
  // LF ends. Without the section, the added "[rename]" header would remain.
  EXPECT_EQ(RemoveWininitMove(AddWininitMove(before, move), move), before);
}

// The target stands left of the equals sign and the present file right of it. An empty target
// becomes NUL, which Windows takes as an order to delete the file at the next start.
TEST(WininitTest, MoveLineNamesNulForDeletion) {
  EXPECT_EQ(WininitMoveLine("C:\\A.DLL", "C:\\B.TMP"), "C:\\A.DLL=C:\\B.TMP");
  EXPECT_EQ(WininitMoveLine("", "C:\\B.TMP"), "NUL=C:\\B.TMP");
}

}  // namespace
}  // namespace qz
