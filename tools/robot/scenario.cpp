/*
 * Turns scenario text into a list of steps and supplies the text matching and quoting that go with
 * it. Each line that is neither blank nor a '#' comment is split into tokens; the first token
 * picks a row of the verb table, and the remaining ones are checked against that row and stored in
 * a Step. A last check then looks for keys the verb cannot do without. A failure at any stage
 * throws ScenarioError with the line number, so a caller gets either the whole scenario or none of
 * it. The quoting at the end mirrors the escapes that the tokenizer reads.
 */
#include "scenario.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <set>

namespace qz::robot {
namespace {

// One row of the grammar. ParseStep, Accepts and VerbName all work from it, so what a verb is
// called and what it accepts is stated once.
struct VerbInfo {
  Verb verb;
  const char* name;
  bool control;      // takes a control selector
  const char* keys;  // further keys it accepts, blank separated
  bool positional;   // takes one number without a key
};

// A key listed here also needs a branch in Apply: its chain has no final else, so a key accepted
// without one would be dropped silently. syscommand lists "id" as a further key, not through the
// control flag, so it takes id= but not class=, label= or nth=.
const VerbInfo kVerbs[] = {
    {Verb::kTimeout, "timeout", false, "", true},
    {Verb::kWaitWindow, "wait-window", false, "caption text class timeout", false},
    {Verb::kWaitGone, "wait-gone", false, "timeout", false},
    {Verb::kDump, "dump", false, "", false},
    {Verb::kExpect, "expect", true, "text checked selected position timeout", false},
    {Verb::kSetText, "set-text", true, "value timeout", false},
    {Verb::kCheck, "check", true, "timeout", false},
    {Verb::kUncheck, "uncheck", true, "timeout", false},
    {Verb::kClick, "click", true, "via timeout", false},
    {Verb::kSelect, "select", true, "item index double timeout", false},
    {Verb::kKey, "key", false, "name", false},
    {Verb::kClose, "close", false, "via", false},
    {Verb::kSysCommand, "syscommand", false, "id", false},
    {Verb::kMove, "move", false, "x y timeout", false},
    {Verb::kScreenshot, "screenshot", false, "file", false},
    {Verb::kWaitExit, "wait-exit", false, "code timeout", false},
    {Verb::kSleep, "sleep", false, "", true},
};

// Keys whose value is a text that may be matched as a substring ("~=").
const std::set<std::string> kTextKeys = {"caption", "text", "label", "selected", "item"};

// Carriage returns and newlines do not count as blanks; ParseScenario deals with line ends before
// tokens are read.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

struct Token {
  std::string key;  // empty for a positional token
  bool substring = false;
  std::string value;
};

// Reads a value at `pos`: "quoted with escapes" or a bare run up to a blank.
std::string ReadValue(std::string_view line, std::size_t& pos, int lineNo) {
  std::string out;
  // Quoting starts only if the quote is the first character of the value. Later quotes and
  // backslashes in a bare value are ordinary characters, so file=C:\new keeps its backslash.
  if (pos < line.size() && line[pos] == '"') {
    ++pos;
    while (true) {
      if (pos >= line.size()) {
        throw ScenarioError(lineNo, "missing closing quote");
      }
      const char c = line[pos++];
      if (c == '"') {
        break;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      // Checked before reading on, since the escape takes a second character that may lie past the
      // end.
      if (pos >= line.size()) {
        throw ScenarioError(lineNo, "backslash at the end of the line");
      }
      const char e = line[pos++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case '"':
        case '\\':
          out += e;
          break;
        default:
          throw ScenarioError(lineNo, std::string("unknown escape \\") + e);
      }
    }
    // Without this check "a"b would quietly become two tokens.
    if (pos < line.size() && !IsBlank(line[pos])) {
      throw ScenarioError(lineNo, "text after a closing quote");
    }
    return out;
  }
  // Stops at once on a blank or the end of the line, so "value=" yields an empty string, the same
  // as value="".
  while (pos < line.size() && !IsBlank(line[pos])) {
    out += line[pos++];
  }
  return out;
}

// Yields at least one token for a line with a non-blank character, which ParseStep relies on when
// it takes the front one.
std::vector<Token> Tokenize(std::string_view line, int lineNo) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) {
      ++pos;
    }
    if (pos >= line.size()) {
      break;
    }
    Token token;
    if (line[pos] != '"') {
      // A key is a run of letters, digits and '-' followed by "=" or "~=".
      std::size_t end = pos;
      // The cast matters because isalnum is undefined for negative values, and UTF-8 bytes above
      // 0x7F are negative where char is signed.
      while (end < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '-')) {
        ++end;
      }
      // Only the first '=' separates, so text=a=b has key "text" and value "a=b". A token that
      // starts with '=' has no key and is read whole as a positional value.
      if (end > pos && end < line.size() && line[end] == '=') {
        token.key = std::string(line.substr(pos, end - pos));
        pos = end + 1;
      } else if (end > pos && end + 1 < line.size() && line[end] == '~' && line[end + 1] == '=') {
        token.key = std::string(line.substr(pos, end - pos));
        token.substring = true;
        pos = end + 2;
      }
    }
    token.value = ReadValue(line, pos, lineNo);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// A non-negative number of seconds: digits with an optional fraction.
double ParseSeconds(const std::string& text, int lineNo) {
  // The first pass only validates. A bad character resets the count to 0, so it shares the error
  // with "" and "."; ".5" and "5." both pass.
  std::size_t digits = 0;
  bool dot = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      digits = 0;
      break;
    }
  }
  if (digits == 0) {
    throw ScenarioError(lineNo, "'" + text + "' is not a number of seconds");
  }
  // A scale of 0 means the point has not been reached. For "2.25", whole becomes 2, then scale 0.1
  // adds 0.2 and scale 0.01 adds 0.05.
  double whole = 0;
  double scale = 0;
  for (const char c : text) {
    if (c == '.') {
      scale = 1;
      continue;
    }
    if (scale > 0) {
      scale /= 10;
      whole += (c - '0') * scale;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  return whole;
}

// A decimal or 0x-prefixed hexadecimal integer, possibly negative.
long ParseInteger(const std::string& text, int lineNo) {
  std::string_view digits(text);
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  int base = 10;
  // The size test leaves a bare "0x" in base 10, where the 'x' is then rejected. "-0x1F" loses its
  // sign and prefix, gives 1 * 16 + 15 = 31 and returns -31.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // The limit counts digits after the sign and prefix, leading zeros included. A lone "-" ends up
  // empty here and is refused.
  if (digits.empty() || digits.size() > 9) {
    throw ScenarioError(lineNo, "'" + text + "' is not a number");
  }
  long value = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    }
    if (d < 0) {
      throw ScenarioError(lineNo, "'" + text + "' is not a number");
    }
    value = value * base + d;
  }
  return negative ? -value : value;
}

bool ParseYesNo(const std::string& text, int lineNo) {
  if (text == "yes" || text == "1" || text == "true") {
    return true;
  }
  if (text == "no" || text == "0" || text == "false") {
    return false;
  }
  throw ScenarioError(lineNo, "'" + text + "' is not yes or no");
}

// Padding both the list and the key with blanks makes find match whole words only, so "tex" does
// not pass for "text". The key must not be empty: an empty one would match the two blanks of a
// verb without keys. ParseStep handles tokens without a key before it gets this far.
bool Accepts(const VerbInfo& info, const std::string& key) {
  if (info.control && (key == "id" || key == "class" || key == "label" || key == "nth")) {
    return true;
  }
  const std::string keys = std::string(" ") + info.keys + " ";
  return keys.find(" " + key + " ") != std::string::npos;
}

// Stores one keyed token in the step after checking that the verb takes the key. The same key may
// go to different fields depending on the verb: text= and class= describe a window for wait-window
// and a control elsewhere.
void Apply(const VerbInfo& info, const Token& token, Step& step, int lineNo) {
  const std::string& key = token.key;
  if (!Accepts(info, key)) {
    throw ScenarioError(lineNo, std::string(info.name) + " takes no '" + key + "'");
  }
  // Only TextMatch fields can carry the substring flag; for other keys "~=" would be lost and act
  // like "=".
  if (token.substring && kTextKeys.count(key) == 0) {
    throw ScenarioError(lineNo, "'" + key + "' takes no substring match (~=)");
  }
  // The present flag is set even for an empty value, so text="" asks for an empty text, while
  // leaving text out asks for nothing.
  const TextMatch match{true, token.substring, token.value};
  if (key == "caption") {
    step.caption = match;
  } else if (key == "text" && info.verb == Verb::kWaitWindow) {
    step.windowText = match;
  } else if (key == "text") {
    step.text = match;
  } else if (key == "class" && info.verb == Verb::kWaitWindow) {
    step.windowClass = token.value;
  } else if (key == "class") {
    step.controlClass = token.value;
  } else if (key == "label") {
    step.label = match;
  } else if (key == "id") {
    const long id = ParseInteger(token.value, lineNo);
    // Tested while still signed, because a negative value would turn into a large one in the cast
    // to unsigned.
    if (id < 0 || id > 0xFFFF) {
      throw ScenarioError(lineNo, "control id " + token.value + " is not in 0..0xFFFF");
    }
    step.id = static_cast<unsigned>(id);
  } else if (key == "nth") {
    const long nth = ParseInteger(token.value, lineNo);
    if (nth < 1) {
      throw ScenarioError(lineNo, "nth counts from 1");
    }
    step.nth = static_cast<int>(nth);
  } else if (key == "checked") {
    step.checked = ParseYesNo(token.value, lineNo);
  } else if (key == "selected") {
    step.selected = match;
  } else if (key == "position") {
    step.position = ParseInteger(token.value, lineNo);
  } else if (key == "double") {
    step.doubleClick = ParseYesNo(token.value, lineNo);
  } else if (key == "name") {
    const std::string& v = token.value;
    // Exactly one ASCII letter or digit may follow "alt+", hence the size of 5. Its case is kept
    // as written.
    const bool alt = v.size() == 5 && v.compare(0, 4, "alt+") == 0 &&
                     std::isalnum(static_cast<unsigned char>(v[4])) != 0;
    if (v != "enter" && v != "esc" && v != "tab" && !alt) {
      throw ScenarioError(lineNo, "key: unknown name='" + v + "' (enter, esc, tab, alt+X)");
    }
    step.key = v;
  } else if (key == "value" || key == "file") {
    // The two keys can share a field because no verb accepts both.
    step.value = token.value;
  } else if (key == "item") {
    step.item = match;
  } else if (key == "index") {
    const long index = ParseInteger(token.value, lineNo);
    if (index < 0) {
      throw ScenarioError(lineNo, "index counts from 0");
    }
    step.index = static_cast<int>(index);
  } else if (key == "x") {
    step.x = static_cast<int>(ParseInteger(token.value, lineNo));
  } else if (key == "y") {
    step.y = static_cast<int>(ParseInteger(token.value, lineNo));
  } else if (key == "timeout") {
    step.timeout = ParseSeconds(token.value, lineNo);
  } else if (key == "code") {
    step.exitCode = ParseInteger(token.value, lineNo);
  } else if (key == "via") {
    // Each of the two verbs that take via= has its own pair of words; click via=wm-close is an
    // error. Without via= the step keeps Via::kDefault.
    const std::string& v = token.value;
    const bool click = info.verb == Verb::kClick;
    if (click && v == "command") {
      step.via = Via::kCommand;
    } else if (click && v == "bm-click") {
      step.via = Via::kBmClick;
    } else if (!click && v == "wm-close") {
      step.via = Via::kWmClose;
    } else if (!click && v == "sc-close") {
      step.via = Via::kScClose;
    } else {
      throw ScenarioError(lineNo, std::string(info.name) + ": unknown via='" + v + "'");
    }
  }
}

// Works mostly from the keys seen, because the step alone cannot tell a missing key from one given
// its default: set-text value="" and move x=0 y=0 are both valid.
void CheckComplete(const VerbInfo& info, const std::set<std::string>& seen, const Step& step,
                   int lineNo) {
  const auto has = [&](const char* key) { return seen.count(key) != 0; };
  const std::string name = info.name;
  // nth= alone is not enough, since it only picks among the controls that the other keys match.
  if (info.control && !has("id") && !has("class") && !has("label")) {
    throw ScenarioError(lineNo, name + " needs a control: id=, class= or label=");
  }
  switch (info.verb) {
    case Verb::kExpect:
      if (!has("text") && !has("checked") && !has("selected") && !has("position")) {
        throw ScenarioError(lineNo, "expect needs text=, checked=, selected= or position=");
      }
      break;
    case Verb::kSetText:
      if (!has("value")) {
        throw ScenarioError(lineNo, "set-text needs value=");
      }
      break;
    case Verb::kSelect:
      // Equal means both or neither was given; either case is refused.
      if (has("item") == has("index")) {
        throw ScenarioError(lineNo, "select needs one of item= or index=");
      }
      break;
    case Verb::kKey:
      if (!has("name")) {
        throw ScenarioError(lineNo, "key needs name=");
      }
      break;
    case Verb::kMove:
      if (!has("x") || !has("y")) {
        throw ScenarioError(lineNo, "move needs x= and y=");
      }
      break;
    case Verb::kSysCommand:
      if (!has("id")) {
        throw ScenarioError(lineNo, "syscommand needs id=");
      }
      break;
    case Verb::kScreenshot:
      // Looks at the value instead of the seen keys, so an empty file= is refused along with a
      // missing one.
      if (step.value.empty()) {
        throw ScenarioError(lineNo, "screenshot needs file=");
      }
      break;
    default:
      break;
  }
}

// The line must hold at least one non-blank character, as tokens.front() is read unchecked.
// ParseScenario ensures this by trimming and skipping empty lines.
Step ParseStep(std::string_view line, int lineNo) {
  const std::vector<Token> tokens = Tokenize(line, lineNo);
  const Token& head = tokens.front();
  const VerbInfo* info = nullptr;
  for (const auto& v : kVerbs) {
    // The first token must have no key, so "x=click" is not taken for the verb click.
    if (head.key.empty() && head.value == v.name) {
      info = &v;
    }
  }
  if (info == nullptr) {
    throw ScenarioError(lineNo, "unknown step '" + head.value + "'");
  }
  Step step;
  step.line = lineNo;
  step.source = std::string(line);
  step.verb = info->verb;
  std::set<std::string> seen;
  bool positionalSeen = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.key.empty()) {
      if (!info->positional || positionalSeen) {
        throw ScenarioError(lineNo, "unexpected '" + token.value + "'");
      }
      positionalSeen = true;
      const double seconds = ParseSeconds(token.value, lineNo);
      // "timeout 2.5" fills the same field as a timeout= key on other steps, so the verb is what
      // tells the two uses apart.
      if (info->verb == Verb::kTimeout) {
        step.timeout = seconds;
      } else {
        step.seconds = seconds;
      }
      continue;
    }
    // The key is stored without its operator, so text=a and text~=b on one line also count as a
    // duplicate.
    if (!seen.insert(token.key).second) {
      throw ScenarioError(lineNo, "'" + token.key + "' given twice");
    }
    Apply(*info, token, step, lineNo);
  }
  if (info->positional && !positionalSeen) {
    throw ScenarioError(lineNo, std::string(info->name) + " needs a number of seconds");
  }
  CheckComplete(*info, seen, step, lineNo);
  return step;
}

}  // namespace

Scenario ParseScenario(std::string_view text) {
  // Left in place, the mark would become part of the first line's verb, or hide a leading '#'.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  Scenario scenario;
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const std::size_t end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that remains.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Must come before the trimming of blanks: a carriage return is not a blank, so it would
    // shield any blanks in front of it.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    while (!line.empty() && IsBlank(line.front())) {
      line.remove_prefix(1);
    }
    while (!line.empty() && IsBlank(line.back())) {
      line.remove_suffix(1);
    }
    // Skipped lines have already been counted, so reported numbers agree with the file. '#' starts
    // a comment only at the front of a line; in "dump # x" it is an unexpected token.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    scenario.steps.push_back(ParseStep(line, lineNo));
  }
  return scenario;
}

// Returns "?" for a value that has no row in the table.
const char* VerbName(Verb verb) {
  for (const auto& v : kVerbs) {
    if (v.verb == verb) {
      return v.name;
    }
  }
  return "?";
}

// Scans left to right and takes "&&" as a pair: "Save && E&xit" becomes "Save & Exit", and a lone
// '&' at the end is dropped.
std::string StripAccelerators(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

bool TextMatches(const TextMatch& match, std::string_view actual, bool ignoreAccelerators) {
  if (!match.present) {
    return true;
  }
  // The wanted text is stripped too, so "&Open" and "Open" match the same control. A real
  // ampersand must then be written "&&" in the scenario, as a single one would vanish.
  std::string want = match.value;
  std::string have(actual);
  if (ignoreAccelerators) {
    want = StripAccelerators(want);
    have = StripAccelerators(have);
  }
  // The comparison is by bytes and case-sensitive. An empty substring matches any text, an empty
  // exact value only an empty one.
  return match.substring ? have.find(want) != std::string::npos : have == want;
}

// Escapes exactly the characters that ReadValue decodes, so a new escape has to be added in both
// places. Other bytes, UTF-8 included, pass through unchanged.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Does not look at match.present; an absent match would be written as an exact match with an empty
// text.
std::string Describe(const char* key, const TextMatch& match) {
  return std::string(key) + (match.substring ? "~=" : "=") + Quote(match.value);
}

}  // namespace qz::robot
