#include "core/progman.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "progman/progman_model.h"

namespace qz {
namespace {

// "测试组" in GBK; its last byte is not special, the bytes pass unchanged.
const std::string kChineseGroup = "\xB2\xE2\xCA\xD4\xD7\xE9";

TEST(ProgmanTest, GroupAndItemCommands) {
  EXPECT_EQ(CreateGroupCommand("Main"), "[CreateGroup(\"Main\")]");
  EXPECT_EQ(CreateGroupCommand(kChineseGroup), "[CreateGroup(\"" + kChineseGroup + "\")]");
  EXPECT_EQ(ShowGroupCommand("My Apps"), "[ShowGroup(\"My Apps\",5)]");
  EXPECT_EQ(ReplaceItemCommand("App"), "[ReplaceItem(\"App\")]");
  EXPECT_EQ(DeleteItemCommand("App Help"), "[DeleteItem(\"App Help\")]");
  EXPECT_EQ(DeleteGroupCommand("My Apps"), "[DeleteGroup(\"My Apps\")]");
}

TEST(ProgmanTest, AddItemCommand) {
  struct Case {
    const char* target;
    const char* arguments;
    const char* iconPath;
    int iconNumber;
    const char* startDir;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\APP\\APP.EXE", "", "", 0, "", "[AddItem(C:\\APP\\APP.EXE,\"App\",,)]"},
      {"C:\\APP\\APP.EXE", "/x", "C:\\APP\\APP.ICO", 3, "C:\\APP",
       "[AddItem(C:\\APP\\APP.EXE /x,\"App\",\"C:\\APP\\APP.ICO\",3,,,\"C:\\APP\")]"},
      // A blank in the target: quoted, the arguments follow outside.
      {"C:\\Program Files\\App\\app.exe", "/U \"a b\"", "", 0, "",
       "[AddItem(\"C:\\Program Files\\App\\app.exe\" /U \"a b\",\"App\",,)]"},
      // Empty icon path, working directory given.
      {"C:\\APP\\APP.EXE", "", "", 7, "C:\\WORK",
       "[AddItem(C:\\APP\\APP.EXE,\"App\",,,,,\"C:\\WORK\")]"},
      // Icon given, empty working directory: the command ends after the index.
      {"C:\\APP\\APP.EXE", "", "C:\\APP\\APP.EXE", -1, "",
       "[AddItem(C:\\APP\\APP.EXE,\"App\",\"C:\\APP\\APP.EXE\",-1)]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(AddItemCommand(c.target, c.arguments, "App", c.iconPath, c.iconNumber, c.startDir),
              c.expected);
  }
}

TEST(ProgmanTest, ReplyTextStopsAtZeroAndSize) {
  const char data[] = {'A', '\r', '\n', 'B', 0, 'x', 'y'};
  EXPECT_EQ(ProgmanReplyText(data, sizeof data), "A\r\nB");
  EXPECT_EQ(ProgmanReplyText(data, 2), "A\r");  // no zero within the size
  EXPECT_EQ(ProgmanReplyText(nullptr, 10), "");
}

TEST(ProgmanTest, SplitGroupsReply) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"Main\r\n", {"Main"}},
      {"Main\r\nMy Apps\r\n" + kChineseGroup + "\r\n", {"Main", "My Apps", kChineseGroup}},
      {"Main\r\nLast", {"Main", "Last"}},  // no final line break
      {"A\nB\rC\r\n\r\nD", {"A", "B", "C", "", "D"}},
  };
  for (const auto& [reply, lines] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(SplitGroupsReply(reply), lines);
  }
}

TEST(ProgmanTest, GroupIsEmptyReadsTheCountAfterTheMarks) {
  const std::pair<const char*, bool> cases[] = {
      {"\"Main\",C:\\WINDOWS\\MAIN.GRP,0,5\r\n", true},
      {"\"Main\",C:\\WINDOWS\\MAIN.GRP,3,5\r\n\"A\",\"A.EXE\",\"\",\"\",0,0,0,0,0\r\n", false},
      {"\"Main\",C:\\WINDOWS\\MAIN.GRP,10,5", false},  // only the first digit counts
      {"\"Main\",,0", true},                           // an empty path field
      {"\"A, B\",C:\\AB.GRP,0,5", true},               // a comma in the quoted name
      // A missing mark keeps the group.
      {"", false},
      {"Main,C:\\MAIN.GRP,0,5", false},         // no quotes
      {"\"Main,C:\\MAIN.GRP,0,5", false},       // one quote
      {"\"Main\"C:\\MAIN.GRP0", false},         // no comma
      {"\"Main\",C:\\MAIN.GRP0", false},        // one comma
      {"\"Main\",C:\\MAIN.GRP,", false},        // nothing after the second comma
      {"\"Main\",C:\\MAIN.GRP,\r\n,0", false},  // marks only beyond the description line
      {"\"Main\"\r\n\"A\",0,0", false},
  };
  for (const auto& [reply, empty] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(ProgmanGroupIsEmpty(reply), empty);
  }
}

TEST(ProgmanTest, ParseCommandsTakesTheBuiltTextsBack) {
  using Cmds = std::vector<TProgmanCommand>;
  const std::pair<std::string, Cmds> cases[] = {
      {CreateGroupCommand("A, (B) [C]"), {{"CreateGroup", {"A, (B) [C]"}}}},
      {CreateGroupCommand("G") +
           AddItemCommand("C:\\Program Files\\x.exe", "/a b", "I", "", 0, "C:\\W"),
       {{"CreateGroup", {"G"}},
        {"AddItem", {"\"C:\\Program Files\\x.exe\" /a b", "I", "", "", "", "", "C:\\W"}}}},
      {AddItemCommand("X.EXE", "", "I", "X.ICO", 2, ""),
       {{"AddItem", {"X.EXE", "I", "X.ICO", "2"}}}},
      {" [ ShowGroup ( \"G\" , 5 ) ] \r\n[ExitProgman]",
       {{"ShowGroup", {"G", "5"}}, {"ExitProgman", {}}}},
      {"[Reload()]", {{"Reload", {}}}},
      {"[A(,)]", {{"A", {"", ""}}}},
  };
  for (const auto& [text, commands] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = ParseProgmanCommands(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, commands);
  }
}

TEST(ProgmanTest, ParseCommandsRejectsBrokenSyntax) {
  const char* const cases[] = {
      "",           "   ",      "CreateGroup(\"G\")", "[CreateGroup(\"G\")",
      "[(\"G\")]",  "[A(\"G)]", "[A(\"G\"]",          "[A(G]",
      "[A()] junk", "[A()]]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseProgmanCommands(text).has_value());
  }
}

// The test Program Manager: what its commands do to groups and items, and
// what it refuses.
TEST(ProgmanModelTest, CommandsChangeGroupsAndItems) {
  TProgmanModel pm;
  EXPECT_FALSE(pm.Execute(AddItemCommand("A.EXE", "", "A", "", 0, "")));  // no active group
  ASSERT_TRUE(pm.Execute(CreateGroupCommand("G") + AddItemCommand("A.EXE", "", "A", "", 0, "") +
                         AddItemCommand("B.EXE", "/b", "B", "B.ICO", 1, "C:\\B")));
  ASSERT_TRUE(pm.Execute(CreateGroupCommand(kChineseGroup)));
  EXPECT_EQ(pm.GroupsReply(), "G\r\n" + kChineseGroup + "\r\n");
  EXPECT_EQ(pm.GroupReply("g"),  // names compare without case
            "\"G\",C:\\WINDOWS\\G.GRP,2,5\r\n"
            "\"A\",\"A.EXE\",\"\",\"\",0,0,0,0,0\r\n"
            "\"B\",\"B.EXE /b\",\"C:\\B\",\"B.ICO\",0,0,1,0,0\r\n");
  EXPECT_EQ(pm.GroupReply("missing"), std::nullopt);

  // ReplaceItem keeps the place of the item for the next AddItem.
  ASSERT_TRUE(pm.Execute(ShowGroupCommand("G") + ReplaceItemCommand("A")));
  ASSERT_TRUE(pm.Execute(AddItemCommand("A2.EXE", "", "A", "", 0, "")));
  EXPECT_EQ(pm.Dump(), "G G\nI A|A2.EXE|||\nI B|B.EXE /b|B.ICO|1|C:\\B\nG " + kChineseGroup + "\n");

  const std::string refused[] = {
      ShowGroupCommand("missing"),
      DeleteGroupCommand("missing"),
      DeleteItemCommand("missing"),
      ReplaceItemCommand("missing"),
      "[Unknown()]",
      "[CreateGroup()]",
      "[CreateGroup(\"G\"",
  };
  for (const auto& command : refused) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(pm.Execute(command));
  }
  // What came before a refused command in the same text stays done.
  EXPECT_FALSE(pm.Execute(DeleteItemCommand("B") + DeleteItemCommand("B")));
  EXPECT_FALSE(ProgmanGroupIsEmpty(*pm.GroupReply("G")));
  ASSERT_TRUE(pm.Execute(ShowGroupCommand("G") + DeleteItemCommand("A")));
  EXPECT_TRUE(ProgmanGroupIsEmpty(*pm.GroupReply("G")));
  ASSERT_TRUE(pm.Execute(DeleteGroupCommand("G")));
  EXPECT_EQ(pm.GroupsReply(), kChineseGroup + "\r\n");
  EXPECT_FALSE(pm.ExitRequested());
  EXPECT_TRUE(pm.Execute("[ExitProgman(1)]"));
  EXPECT_TRUE(pm.ExitRequested());
}

// An item of a group's reply, as the test Program Manager writes it (every
// text quoted) and as Program Manager does (the directory and the icon file
// bare), found by its name and made again in its place.
TEST(ProgmanTest, AnItemOfAGroupsReplyIsFoundAndMadeAgain) {
  TProgmanModel pm;
  ASSERT_TRUE(pm.Execute(
      CreateGroupCommand("G") + "[AddItem(A.EXE,Item A)]" +
      AddItemCommand("C:\\Program Files\\b.exe", "/x", "Item B", "C:\\b.ico", 2, "C:\\Work") +
      "[AddItem(C.EXE,C)]"));
  const std::string before = pm.Dump();
  const std::optional<TProgmanItemLine> b = FindProgmanItem(*pm.GroupReply("G"), "item b");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->name, "Item B");
  EXPECT_EQ(b->commandLine, "\"C:\\Program Files\\b.exe\" /x");
  EXPECT_EQ(b->workingDir, "C:\\Work");
  EXPECT_EQ(b->iconPath, "C:\\b.ico");
  EXPECT_EQ(b->iconIndex, "2");
  ASSERT_TRUE(pm.Execute(ShowGroupCommand("G") + ReplaceItemCommand("Item B") +
                         AddItemCommand("OURS.EXE", "", "Item B", "", 0, "")));
  ASSERT_TRUE(
      pm.Execute(ShowGroupCommand("G") + ReplaceItemCommand("Item B") + RestoreItemCommand(*b)));
  EXPECT_EQ(pm.Dump(), before);

  const std::string reply =
      "\"G\",C:\\WINDOWS\\G.GRP,2,5\r\n"
      "\"Notepad\",\"NOTEPAD.EXE a,b.txt\",C:\\WINDOWS,C:\\WINDOWS\\NOTEPAD.EXE,16,32,0,"
      "1601,1\r\n"
      "\"A, B\",\"A.EXE\",,,80,32,0,0,0\r\n";
  const std::optional<TProgmanItemLine> notepad = FindProgmanItem(reply, "Notepad");
  ASSERT_TRUE(notepad.has_value());
  EXPECT_EQ(RestoreItemCommand(*notepad),
            "[AddItem(\"NOTEPAD.EXE a,b.txt\",\"Notepad\",\"C:\\WINDOWS\\NOTEPAD.EXE\",0,16,32,"
            "\"C:\\WINDOWS\",1601,1)]");
  const std::optional<TProgmanItemLine> ab = FindProgmanItem(reply, "A, B");
  ASSERT_TRUE(ab.has_value());
  EXPECT_EQ(RestoreItemCommand(*ab), "[AddItem(A.EXE,\"A, B\",,,80,32,\"\",0,0)]");
  // Not the description line, no such item, a line of another form.
  EXPECT_FALSE(FindProgmanItem(reply, "G").has_value());
  EXPECT_FALSE(FindProgmanItem(reply, "Missing").has_value());
  EXPECT_FALSE(FindProgmanItem("\"G\",x,1\r\n\"Short\",\"S.EXE\",0\r\n", "Short").has_value());
}

}  // namespace
}  // namespace qz
