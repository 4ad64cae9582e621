// Scenario files of the UI robot: parsing and text matching.
//
// Portable (no <windows.h>): the robot uses it on Windows and the unit tests
// run it natively.  Every text here is UTF-8; the robot converts what it
// reads from the program under test (code page 936) before matching.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz::robot {

enum class Verb {
  kTimeout,     // timeout SECONDS
  kWaitWindow,  // wait-window [caption=] [text=] [class=] [timeout=]
  kWaitGone,    // wait-gone [timeout=]
  kDump,        // dump
  kExpect,      // expect SELECTOR text=|checked=|selected= [timeout=]
  kSetText,     // set-text SELECTOR value= [timeout=]
  kCheck,       // check SELECTOR [timeout=]
  kUncheck,     // uncheck SELECTOR [timeout=]
  kClick,       // click SELECTOR [via=command|bm-click] [timeout=]
  kSelect,      // select SELECTOR item=|index= [double=yes] [timeout=]
  kKey,         // key name=enter|esc|tab|alt+X  (to the focused control)
  kClose,       // close [via=wm-close|sc-close]
  kSysCommand,  // syscommand id=  (a system-menu command)
  kMove,        // move x= y= [timeout=]
  kScreenshot,  // screenshot file=
  kWaitExit,    // wait-exit [code=] [timeout=]
  kSleep,       // sleep SECONDS
};

// A text to compare with: absent, exact ("key=") or substring ("key~=").
struct TextMatch {
  bool present = false;
  bool substring = false;
  std::string value;
};

// How a button press or a close request reaches the window.
enum class Via { kDefault, kCommand, kBmClick, kWmClose, kScClose };

struct Step {
  int line = 0;        // 1-based line in the scenario file
  std::string source;  // the step as written, without surrounding blanks
  Verb verb = Verb::kDump;

  // wait-window: the top-level window wanted.
  TextMatch caption;
  TextMatch windowText;  // any child control's text
  std::string windowClass;

  // Steps on a control of the current window.
  std::optional<unsigned> id;
  std::string controlClass;
  TextMatch label;  // the control's own text
  int nth = 1;      // 1-based among the controls that match the rest

  // expect
  TextMatch text;
  std::optional<bool> checked;
  TextMatch selected;
  std::optional<long> position;  // a progress bar's or gauge's position

  // set-text value, screenshot file
  std::string value;
  // select
  TextMatch item;
  std::optional<int> index;
  bool doubleClick = false;
  // key: the key pressed ("enter", "esc", "tab", "alt+x")
  std::string key;
  // move
  int x = 0;
  int y = 0;

  Via via = Via::kDefault;
  std::optional<double> timeout;  // seconds; also the argument of timeout
  double seconds = 0;             // sleep
  std::optional<long> exitCode;   // wait-exit code=
};

struct Scenario {
  std::vector<Step> steps;
};

// A scenario that cannot be read: names the line and what is wrong.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Parses the UTF-8 text of a scenario file (a BOM and CR LF line ends are
// accepted).  Throws ScenarioError on the first bad line.
Scenario ParseScenario(std::string_view text);

// The step's name as written in a scenario ("wait-window").
const char* VerbName(Verb verb);

// Removes accelerator marks: a lone '&' goes, "&&" becomes "&".
std::string StripAccelerators(std::string_view text);

// Whether `actual` satisfies `match` (an absent match accepts anything).
// With `ignoreAccelerators` both sides are compared without their marks.
bool TextMatches(const TextMatch& match, std::string_view actual, bool ignoreAccelerators);

// `text` quoted for the transcript: "..." with \" \\ \n \r \t escapes, so
// that a transcript line can be pasted back into a scenario.
std::string Quote(std::string_view text);

// "text=\"...\"" or "text~=\"...\"" as a scenario would write it.
std::string Describe(const char* key, const TextMatch& match);

}  // namespace qz::robot
