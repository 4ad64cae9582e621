/*
 * Checks the robot's scenario reader, from raw text to the steps and errors it yields. Whole texts
 * go through ParseScenario, and the tests then look at fields of the resulting steps, or catch
 * ScenarioError and look at its line number and message. The text helpers StripAccelerators,
 * TextMatches, Quote and Describe are called directly, and one test joins Quote and ParseScenario
 * in a round trip. The tests share no state, so their order does not matter.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::robot {
namespace {

// Narrow literals are compiled to GBK; scenario texts are UTF-8, so every
// non-ASCII literal here is a u8 literal.

TEST(ScenarioTest, ParsesEveryStepWithItsOptions) {
  // The text opens with a UTF-8 byte order mark and mixes CR LF with plain LF line ends; neither
  // may leak into a verb or a value. The comment and the empty line yield no step, so 21 lines
  // give 19 steps.
  const Scenario s = ParseScenario(
      u8"\xEF\xBB\xBF# comment\r\n"
      u8"timeout 2.5\r\n"
      u8"\n"
      u8"  wait-window caption=\"安装\" text~=\"继续\" class=#32770 timeout=3  \n"
      u8"expect id=0xFFFF text=\"是否继续安装?\"\n"
      u8"expect class=Button nth=2 checked=yes\n"
      u8"expect id=107 selected~=\"组件\" timeout=0.25\n"
      u8"set-text id=101 value=\"a \\\"b\\\" \\\\ c\\n\"\n"
      u8"check label=\"创建(&D)\"\n"
      u8"uncheck id=102\n"
      u8"click label=是(&Y) via=bm-click\n"
      u8"click id=6\n"
      u8"select id=106 item~=典型\n"
      u8"select id=107 index=0\n"
      u8"close via=sc-close\n"
      u8"move x=-5 y=600\n"
      u8"screenshot file=\"/tmp/a b.png\"\n"
      u8"wait-exit code=6 timeout=1\n"
      u8"sleep 0.5\n"
      u8"wait-gone\n"
      u8"dump\n");
  // A wrong count ends the test here, before the indexing below could run past the vector.
  ASSERT_EQ(s.steps.size(), 19u);

  const Step& t = s.steps[0];
  EXPECT_EQ(t.verb, Verb::kTimeout);
  EXPECT_EQ(t.line, 2);
  EXPECT_DOUBLE_EQ(*t.timeout, 2.5);

  const Step& w = s.steps[1];
  EXPECT_EQ(w.verb, Verb::kWaitWindow);
  EXPECT_EQ(w.line, 4);
  // The source keeps the step as written, quotes included, but without the blanks around it.
  EXPECT_EQ(w.source, u8"wait-window caption=\"安装\" text~=\"继续\" class=#32770 timeout=3");
  EXPECT_TRUE(w.caption.present);
  EXPECT_FALSE(w.caption.substring);
  EXPECT_EQ(w.caption.value, u8"安装");
  EXPECT_TRUE(w.windowText.substring);
  EXPECT_EQ(w.windowText.value, u8"继续");
  EXPECT_EQ(w.windowClass, "#32770");
  EXPECT_DOUBLE_EQ(*w.timeout, 3);

  // 0xFFFF is the highest id accepted; the rejected cases below try 0x10000, the first value past
  // it.
  EXPECT_EQ(*s.steps[2].id, 0xFFFFu);
  EXPECT_EQ(s.steps[2].text.value, u8"是否继续安装?");
  EXPECT_EQ(s.steps[3].controlClass, "Button");
  EXPECT_EQ(s.steps[3].nth, 2);
  EXPECT_EQ(*s.steps[3].checked, true);
  EXPECT_TRUE(s.steps[4].selected.substring);
  EXPECT_DOUBLE_EQ(*s.steps[4].timeout, 0.25);
  // Within scenario quotes a backslash escapes a quote or another backslash, and backslash n gives
  // a line feed.
  EXPECT_EQ(s.steps[5].value, "a \"b\" \\ c\n");
  EXPECT_EQ(s.steps[6].verb, Verb::kCheck);
  EXPECT_EQ(s.steps[6].label.value, u8"创建(&D)");
  EXPECT_EQ(s.steps[7].verb, Verb::kUncheck);
  EXPECT_EQ(s.steps[8].via, Via::kBmClick);
  EXPECT_EQ(s.steps[8].label.value, u8"是(&Y)");
  EXPECT_EQ(s.steps[9].via, Via::kDefault);
  EXPECT_TRUE(s.steps[10].item.substring);
  // An item leaves the index unset rather than 0, because 0 is a valid index, as the next step
  // shows.
  EXPECT_FALSE(s.steps[10].index.has_value());
  EXPECT_EQ(*s.steps[11].index, 0);
  EXPECT_EQ(s.steps[12].via, Via::kScClose);
  EXPECT_EQ(s.steps[13].x, -5);
  EXPECT_EQ(s.steps[13].y, 600);
  EXPECT_EQ(s.steps[14].verb, Verb::kScreenshot);
  EXPECT_EQ(s.steps[14].value, "/tmp/a b.png");
}

TEST(ScenarioTest, ParsesKeysDoubleClicksAndPositions) {
  const Scenario s = ParseScenario(
      u8"key name=enter\nkey name=alt+p\nselect class=ListBox item=\"一级\" double=yes\n"
      u8"expect class=TNewGauge position=37\n");
  ASSERT_EQ(s.steps.size(), 4u);
  EXPECT_EQ(s.steps[0].verb, Verb::kKey);
  EXPECT_EQ(s.steps[0].key, "enter");
  // The modifier stays part of the key string; it is not split off.
  EXPECT_EQ(s.steps[1].key, "alt+p");
  EXPECT_TRUE(s.steps[2].doubleClick);
  EXPECT_EQ(s.steps[2].item.value, u8"一级");
  EXPECT_EQ(*s.steps[3].position, 37);
}

// Every text here must make ParseScenario throw. The message is only a fragment of the expected
// wording, while the line must match exactly; the sleep case expects 3 because the two empty lines
// before it count.
TEST(ScenarioTest, RejectsBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"dump\nfrobnicate\n", 2, "unknown step 'frobnicate'"},
      {"wait-window caption=\"abc\n", 1, "missing closing quote"},
      {"wait-window caption=\"a\\q\"\n", 1, "unknown escape"},
      {"wait-window caption=\"a\"b\n", 1, "text after a closing quote"},
      {"wait-window id=3\n", 1, "wait-window takes no 'id'"},
      {"expect text=x\n", 1, "needs a control"},
      {"expect id=3\n", 1, "expect needs text=, checked=, selected= or position="},
      {"expect id=3 position=x\n", 1, "not a number"},
      {"key\n", 1, "key needs name="},
      {"key name=f1\n", 1, "unknown name='f1'"},
      {"key name=alt+\n", 1, "unknown name='alt+'"},
      {"select id=1 item=a double=maybe\n", 1, "not yes or no"},
      {"expect id=3 text=a text=b\n", 1, "'text' given twice"},
      {"expect id=0x10000 text=a\n", 1, "not in 0..0xFFFF"},
      {"expect id=abc text=a\n", 1, "not a number"},
      {"expect id=1 checked=maybe\n", 1, "not yes or no"},
      {"expect id=1 nth=0 text=a\n", 1, "nth counts from 1"},
      {"click id~=1\n", 1, "'id' takes no substring match"},
      {"click id=1 via=sc-close\n", 1, "unknown via"},
      {"close via=command\n", 1, "unknown via"},
      {"select id=1\n", 1, "one of item= or index="},
      {"select id=1 item=a index=2\n", 1, "one of item= or index="},
      {"set-text id=1\n", 1, "set-text needs value="},
      {"move x=1\n", 1, "move needs x= and y="},
      {"screenshot\n", 1, "screenshot needs file="},
      {"syscommand\n", 1, "syscommand needs id="},
      {"syscommand id=70000\n", 1, "not in 0..0xFFFF"},
      {"\n\n  sleep\n", 3, "sleep needs a number of seconds"},
      {"sleep 1 2\n", 1, "unexpected '2'"},
      {"timeout ten\n", 1, "not a number of seconds"},
      {"wait-exit timeout=-1\n", 1, "not a number of seconds"},
      {"dump now\n", 1, "unexpected 'now'"},
      // A bare value ends at the first blank.
      {"screenshot file=/tmp/a b.png\n", 1, "unexpected 'b.png'"},
  };
  for (const auto& c : cases) {
    // Names the text at fault in a failure, since all cases run through the same checks.
    SCOPED_TRACE(c.text);
    try {
      ParseScenario(c.text);
      // Reached only if ParseScenario returned normally. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
  }
}

TEST(ScenarioTest, StripAccelerators) {
  // A single & is dropped and the character after it stays, && becomes one &, and an & at the end
  // disappears. Parentheses around the letter are kept.
  EXPECT_EQ(StripAccelerators(u8"是(&Y)"), u8"是(Y)");
  EXPECT_EQ(StripAccelerators("&Next >"), "Next >");
  EXPECT_EQ(StripAccelerators("Save && Exit"), "Save & Exit");
  EXPECT_EQ(StripAccelerators("trailing&"), "trailing");
}

TEST(ScenarioTest, TextMatching) {
  struct Case {
    TextMatch match;
    const char* actual;
    bool ignoreAccelerators;
    bool expected;
  };
  // The braces give present, substring and value. A default match sets no condition and accepts
  // anything. With accelerators ignored, "&Next >" is compared as "Next >", so "Next" fits as a
  // substring but not as the whole text.
  const Case cases[] = {
      {{}, "anything", false, true},
      {{true, false, u8"安装"}, u8"安装", false, true},
      {{true, false, u8"安装"}, u8"安装程序", false, false},
      {{true, true, u8"安装"}, u8"安装程序", false, true},
      {{true, true, "x"}, "", false, false},
      {{true, false, ""}, "", false, true},
      {{true, false, u8"是(Y)"}, u8"是(&Y)", true, true},
      {{true, false, u8"是(&Y)"}, u8"是(&Y)", true, true},
      {{true, false, u8"是(Y)"}, u8"是(&Y)", false, false},
      {{true, true, "Next"}, "&Next >", true, true},
      {{true, false, "Next"}, "&Next >", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.match.value) + " vs " + c.actual);
    EXPECT_EQ(TextMatches(c.match, c.actual, c.ignoreAccelerators), c.expected);
  }
}

TEST(ScenarioTest, QuotedTextParsesBackToTheSameValue) {
  const std::string original = u8"a \"q\" \\ 是\r\n\tz";
  const std::string quoted = Quote(original);
  EXPECT_EQ(quoted, u8"\"a \\\"q\\\" \\\\ 是\\r\\n\\tz\"");
  // Quote must escape whatever would end the value or the line early, or the parser would not
  // return the same string.
  const Scenario s = ParseScenario("set-text id=1 value=" + quoted + "\n");
  EXPECT_EQ(s.steps.at(0).value, original);
  EXPECT_EQ(Describe("text", {true, true, "x"}), "text~=\"x\"");
}

}  // namespace
}  // namespace qz::robot
