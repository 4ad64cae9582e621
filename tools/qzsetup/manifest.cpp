/*
 * Turns a TOML manifest into the setup records of a TManifest: texts are converted to code page
 * 936, names of flags and enumerations become numbers, and a directory source becomes one file
 * item per file found. ReadManifest calls ManifestReader::Read, which loads the bytes, looks for
 * characters the parser must not see, parses, and walks the sections. The section functions read
 * their values through a Table, which ties a TOML table to the file name and context used in
 * messages. A fault is thrown as EManifestError; Table::Collect catches it per header field or
 * item and adds it to the shared TErrorList. A manifest that cannot be read or parsed leaves Read
 * as an exception, so callers need both the exception and the list.
 */
#include "manifest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include <toml++/toml.h>

#include "broad_removal.h"
#include "core/format/records.h"
#include "core/text.h"
#include "core/unattended.h"
#include "gbk.h"

namespace qz::tool {
namespace {

namespace fs = std::filesystem;

// Names of the directory constants of the item fields.
constexpr const char* kConstants[] = {"src",
                                      "tmp",
                                      "app",
                                      "win",
                                      "sys",
                                      "sd",
                                      "pf",
                                      "cf",
                                      "group",
                                      "userdesktop",
                                      "userstartmenu",
                                      "userprograms",
                                      "userstartup",
                                      "usersendto",
                                      "commondesktop",
                                      "commonstartmenu",
                                      "commonprograms",
                                      "commonstartup"};

// The comparison is exact, letter case included: {app} is a constant, {App} is not. In a checked
// path the latter is reported as unknown; in a header field it passes as plain text.
bool IsConstant(std::string_view name) {
  for (const char* c : kConstants) {
    if (name == c) {
      return true;
    }
  }
  return false;
}

// The names between braces, found the way the setup program expands them:
// an opening brace followed by another one stays a plain character.
std::vector<std::string> BracedNames(std::string_view text) {
  // For "{{app}" the first search stops at the second brace, so the scan restarts there and finds
  // "app". "{}" gives an empty name, which is no constant and is therefore refused in a checked
  // path.
  std::vector<std::string> names;
  std::size_t pos = 0;
  while ((pos = text.find('{', pos)) != std::string_view::npos) {
    const std::size_t close = text.find_first_of("{}", pos + 1);
    // A brace that is never closed ends the scan without a name, so it counts as plain text.
    if (close == std::string_view::npos) {
      break;
    }
    if (text[close] == '}') {
      names.emplace_back(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else {
      pos = close;
    }
  }
  return names;
}

// How a field treats directory constants.
enum class Constants {
  kChecked,  // a path: every braced name must be a constant
  kFree,     // expanded, but braces may also be plain text (GUIDs, arguments)
  kNone,     // a header field: never expanded, so a constant is a mistake
};

// "hoUninstallSupport" -> "uninstall_support".
std::string SnakeName(const char* name) {
  // The name must have at least its two prefix letters, because the loop starts behind them
  // unconditionally.
  std::string out;
  for (const char* p = name + 2; *p != '\0'; ++p) {
    const char c = *p;
    if (std::isupper(static_cast<unsigned char>(c))) {
      // Each capital after the first letter gets its own underscore, so a run of capitals such as
      // "hoAB" becomes "a_b". The spelling accepted in the manifest follows directly from the
      // names in the tables.
      if (!out.empty()) {
        out += '_';
      }
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

std::string Location(const std::string& file, const toml::source_region& at) {
  if (at.begin.line == 0) {
    return file;  // the file as a whole, such as one that cannot be opened
  }
  return file + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
}

std::string ReadBytes(const fs::path& path) {
  // Binary mode keeps the bytes as they are on disk. Offsets and line counts taken from the
  // manifest later rely on that, and raw text files are passed on unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw Exception("cannot open");
  }
  std::ostringstream s;
  // An empty file makes this insertion set the fail bit of the string stream, which does no harm:
  // the result is an empty string.
  s << in.rdbuf();
  if (in.bad()) {
    throw Exception("cannot read");
  }
  return s.str();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that the leap day is the last day of a year; January and
  // February belong to the year before. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy
  // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Rounds towards minus infinity, which plain division does not. January of year 0 becomes y =
  // -1, which must fall in era -1 with yoe 399 for the unsigned arithmetic below to hold.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day within the year from March: 1 March is 0 and 1 January is 306. Adding -3 to an
  // unsigned month wraps twice and ends at the right small number.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// One TOML table of the manifest, with the context of its messages.
class Table {
 public:
  // Everything but the context is kept by reference. The file name, the source bytes, the parsed
  // table and the error list must outlive this object; ManifestReader supplies them from its
  // members and from the parse result that lives as long as Read runs.
  Table(const std::string& file, const std::string& source, const toml::table& table,
        std::string context, TErrorList& errors)
      : file_(file),
        source_(source),
        table_(table),
        context_(std::move(context)),
        errors_(errors) {}

  [[noreturn]] void Fail(const toml::source_region& at, const std::string& field,
                         const std::string& what) const {
    // The message has the form file:line:column: context.field: what, for example
    // "files[0].source: missing" after the position. An empty field names the context alone.
    throw EManifestError(Location(file_, at) + ": " + context_ +
                         (field.empty() ? "" : "." + field) + ": " + what);
  }
  // Points at the value when the key is present and at the whole table when it is not, since an
  // absent key has no position.
  [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
    const toml::node* node = table_.get(field);
    Fail(node ? node->source() : table_.source(), field, what);
  }

  // Every unknown key is reported; the known ones are still read.
  void CheckKeys(std::initializer_list<const char*> allowed) const {
    // Adds to the list instead of throwing, so an item with an unknown key is still read and
    // stored. The allowed list must name every key the section's function reads, or a key that
    // works would be reported as unknown.
    for (auto&& [key, node] : table_) {
      bool known = false;
      for (const char* name : allowed) {
        known = known || key.str() == name;
      }
      if (!known) {
        std::string list;
        for (const char* name : allowed) {
          list += list.empty() ? name : std::string(", ") + name;
        }
        errors_.Add(Location(file_, key.source()) + ": " + context_ + "." + std::string(key.str()) +
                    ": unknown key (known: " + list + ")");
      }
    }
  }

  // Runs `read`, reporting its fault instead of raising it, so that the
  // next field or item is still checked.
  template <typename F>
  void Collect(F read) const {
    // Only EManifestError is caught; any other exception ends the whole read, which is why
    // conversion errors are turned into Fail. Whatever `read` did before the throw stays done, so
    // the item functions store their record as the last step.
    try {
      read();
    } catch (const EManifestError& e) {
      errors_.Add(e);
    }
  }

  const toml::node* Get(const char* key) const { return table_.get(key); }
  bool Has(const char* key) const { return table_.contains(key); }

  // `required` asks for the key to be present, not for a text in it: an empty string passes. For
  // an optional key, absent and empty look the same to the caller.
  std::string Utf8(const char* key, bool required) const {
    const toml::node* node = Get(key);
    if (node == nullptr) {
      if (required) {
        Fail(table_.source(), key, "missing");
      }
      return std::string();
    }
    if (!node->is_string()) {
      Fail(key, "must be a string");
    }
    return node->as_string()->get();
  }

  // A text for a field of `capacity` bytes, converted to code page 936.
  std::string Text(const char* key, std::size_t capacity, Constants constants,
                   bool required = false) const {
    const std::string utf8 = Utf8(key, required);
    // The path is checked as UTF-8, before the conversion. In code page 936 the second byte of a
    // character can equal a backslash or a bar, so a search byte by byte in the converted text
    // would find separators that are not there.
    if (constants == Constants::kChecked) {
      CheckPath(key, utf8);
    }
    std::string gbk;
    try {
      gbk = Utf8ToGbk(utf8);
    } catch (const Exception& e) {
      // Raised again as a manifest error, which adds the position and field and lets Collect catch
      // it.
      Fail(key, e.what());
    }
    // The limit counts converted bytes, and a Chinese character takes two: a field of 63 bytes
    // holds 31 of them. Constants count as written, so {app} takes five bytes.
    if (gbk.size() > capacity) {
      Fail(key, "the text is " + std::to_string(gbk.size()) +
                    " bytes in code page 936, the field holds " + std::to_string(capacity));
    }
    // Names are again taken from the UTF-8 text, because brace bytes can also be second bytes in
    // code page 936. With kFree neither test applies and any name passes.
    for (const std::string& name : BracedNames(utf8)) {
      if (constants == Constants::kChecked && !IsConstant(name)) {
        Fail(key, "unknown directory constant {" + name + "}");
      }
      if (constants == Constants::kNone && IsConstant(name)) {
        Fail(key, "directory constants are not expanded in this field ({" + name + "})");
      }
    }
    return gbk;
  }

  std::int64_t Integer(const char* key, std::int64_t min, std::int64_t max,
                       std::int64_t fallback) const {
    // The fallback is returned without a range check. Callers narrow the result with a cast, so
    // the limits they pass must fit the target type; that is what keeps the cast from cutting off
    // bits.
    const toml::node* node = Get(key);
    if (node == nullptr) {
      return fallback;
    }
    if (!node->is_integer()) {
      Fail(key, "must be an integer");
    }
    const std::int64_t value = node->as_integer()->get();
    if (value < min || value > max) {
      Fail(key, std::to_string(value) + " is out of range " + std::to_string(min) + ".." +
                    std::to_string(max));
    }
    return value;
  }

  bool Bool(const char* key, bool fallback) const {
    const toml::node* node = Get(key);
    if (node == nullptr) {
      return fallback;
    }
    if (!node->is_boolean()) {
      Fail(key, "must be true or false");
    }
    return node->as_boolean()->get();
  }

  // A list of flag names; the names are those of `names` without their
  // two-letter prefix, in snake case.  Bits outside `allowedMask` are refused.
  std::uint32_t Flags(const char* key, const TFlagName* names, std::size_t count,
                      std::uint32_t allowedMask = 0xFFFFFFFFu) const {
    // An absent key and an empty list both mean no flags. Naming a flag twice changes nothing, as
    // the masks are combined by OR.
    const toml::node* node = Get(key);
    if (node == nullptr) {
      return 0;
    }
    const toml::array* list = node->as_array();
    if (list == nullptr) {
      Fail(key, "must be a list of names");
    }
    std::uint32_t value = 0;
    for (const toml::node& element : *list) {
      if (!element.is_string()) {
        Fail(element.source(), key, "must be a list of names");
      }
      const std::string& name = element.as_string()->get();
      std::string known;
      bool found = false;
      for (std::size_t i = 0; i < count; ++i) {
        // A flag outside the allowed mask is neither accepted nor listed as known, so the message
        // offers just the names that work in this field.
        if (!(names[i].Mask & allowedMask)) {
          continue;
        }
        const std::string snake = SnakeName(names[i].Name);
        known += known.empty() ? snake : ", " + snake;
        if (snake == name) {
          value |= names[i].Mask;
          found = true;
        }
      }
      if (!found) {
        Fail(element.source(), key, "unknown flag \"" + name + "\" (known: " + known + ")");
      }
    }
    return value;
  }
  template <std::size_t N>
  std::uint32_t Flags(const char* key, const TFlagName (&names)[N],
                      std::uint32_t allowedMask = 0xFFFFFFFFu) const {
    // Takes the count from the array type, so that it cannot drift from the table.
    return Flags(key, names, N, allowedMask);
  }

  // A name of an enumeration whose values are named by `nameOf` (prefixed
  // names, as in the records).
  std::uint8_t Enum(const char* key, const char* (*nameOf)(std::uint8_t),
                    std::uint8_t fallback) const {
    const toml::node* node = Get(key);
    if (node == nullptr) {
      return fallback;
    }
    // A value that is not a string is treated as an empty name and ends in the same "unknown
    // value" message.
    const std::string name = node->is_string() ? node->as_string()->get() : std::string();
    std::string known;
    // The values must run from 0 without a gap, because the first one without a name ends the
    // search. `nameOf` must return null for some value: v would otherwise wrap from 255 to 0 and
    // an unknown name would never end the loop.
    for (std::uint8_t v = 0; nameOf(v) != nullptr; ++v) {
      const std::string snake = SnakeName(nameOf(v));
      if (snake == name) {
        return v;
      }
      known += known.empty() ? snake : ", " + snake;
    }
    Fail(key, "unknown value \"" + name + "\" (known: " + known + ")");
  }

  // A control character in a text, which is always a mistake in a path or
  // key name; one made by a backslash escape of a basic string gets a hint.
  void CheckControlCharacters(const char* key, const std::string& text) const {
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      // Bytes from 0x80 up are parts of UTF-8 sequences and pass; 0x7F is refused along with
      // everything below a space.
      if (u >= 0x20 && u != 0x7F) {
        continue;
      }
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", u);
      std::string what = std::string("holds the control character ") + code;
      // The escapes of TOML basic strings that make control characters.
      static const char kEscaped[] = "\b\t\n\f\r";
      // Runs parallel to kEscaped: the tab is at index 1 there and 't' is at index 1 here. The two
      // must be changed together.
      static const char kLetters[] = "btnfr";
      // The zero character is left out because strchr would find the terminator of kEscaped and so
      // take it for an escape.
      const char* escape = c != '\0' ? std::strchr(kEscaped, c) : nullptr;
      if (escape != nullptr && IsBasicString(key)) {
        // The text as the packager meant it, as a literal string.
        std::string literal;
        // Rebuilds the whole text, not just the first fault. A basic string "{app}\new\tool" holds
        // a line feed and a tab, and the hint shows '{app}\new\tool'.
        for (const char ch : text) {
          const char* e = ch != '\0' ? std::strchr(kEscaped, ch) : nullptr;
          literal +=
              e != nullptr ? "\\" + std::string(1, kLetters[e - kEscaped]) : std::string(1, ch);
        }
        what += ", made by the escape \\" + std::string(1, kLetters[escape - kEscaped]) +
                " of a TOML basic string; write it as a literal string ('" + literal +
                "') or double the backslash";
      }
      Fail(key, what);
    }
  }

  // Refuses what no Windows path of an item may hold: see docs/manifest.md.
  void CheckPath(const char* key, const std::string& path) const {
    // Comes first for two reasons: a path broken by an escape gets the hint about basic strings,
    // and the strchr below never sees a zero character, which it would find as the end of its
    // list.
    CheckControlCharacters(key, path);
    // Tested before the single characters, since the colon is among the forbidden ones and "C:\x"
    // would otherwise get the less helpful message.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      Fail(key, "\"" + path +
                    "\" names a drive; a path of the setup starts with a directory constant "
                    "such as {app}");
    }
    for (const char c : path) {
      if (c == '/') {
        Fail(key, "\"" + path + "\" holds a forward slash; Windows paths use backslashes");
      }
      if (std::strchr("|?*<>\":", c) != nullptr) {
        Fail(key, "\"" + path + "\" holds the character " + std::string(1, c) +
                      ", which a Windows path may not hold");
      }
    }
    if (!path.empty() && path[0] == '\\') {
      Fail(key, "\"" + path +
                    "\" is an absolute path without a directory constant; start it with one "
                    "such as {app}");
    }
    // Walks the components between backslashes. An empty path runs through once and passes, so
    // optional fields can be left empty.
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = path.find('\\', start);
      const std::string part =
          path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Only a component that is exactly ".." is refused; a name that merely holds two dots, such
      // as "a..b", passes.
      if (part == "..") {
        Fail(key, "\"" + path + "\" holds a \"..\" component, which would leave its directory");
      }
      // An empty part in the middle means two backslashes in a row, as in "{app}\a\\b". The last
      // part may be empty, so a path that ends in one backslash is accepted.
      if (part.empty() && start > 0 && end != std::string::npos) {
        Fail(key, "\"" + path + "\" holds two backslashes in a row");
      }
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
  }

  const toml::table& Raw() const { return table_; }
  const std::string& Context() const { return context_; }
  std::string Where() const { return Location(file_, table_.source()) + ": " + context_; }

 private:
  // The value of `key` is written as a basic string ("...") in the manifest.
  bool IsBasicString(const char* key) const {
    // Decides only whether the hint about escapes is added; the control character is reported
    // either way.
    const toml::node* node = Get(key);
    if (node == nullptr) {
      return false;
    }
    const toml::source_position at = node->source().begin;
    std::size_t pos = 0;
    // Parser lines count from 1, so this moves to the start of line N by passing N - 1 line feeds.
    for (std::uint32_t line = 1; line < at.line && pos != std::string::npos; ++line) {
      pos = source_.find('\n', pos);
      pos = pos == std::string::npos ? pos : pos + 1;
    }
    if (pos == std::string::npos) {
      return false;
    }
    // The value follows the first '=' of its line (a key may be quoted).
    const std::size_t equals = source_.find('=', pos);
    // Without an equals sign, equals + 1 wraps to 0 and the search starts at the front of the
    // text; the result is then ignored, because the return tests `equals` as well.
    const std::size_t value = source_.find_first_not_of(" \t", equals + 1);
    return equals != std::string::npos && value != std::string::npos && source_[value] == '"';
  }

  const std::string& file_;
  const std::string& source_;
  const toml::table& table_;
  std::string context_;
  TErrorList& errors_;
};

// "4.10" -> 4, 10; "0" -> 0, 0.
void ParseWindowsVersion(const Table& t, const char* key, std::uint8_t& major, std::uint8_t& minor,
                         const char* fallback) {
  // The fallback goes through the same parsing as a given text.
  const std::string text = t.Has(key) ? t.Utf8(key, false) : fallback;
  unsigned a = 0;
  unsigned b = 0;
  char tail = 0;
  // The two parts are separate numbers, not a decimal fraction: "4.1" has minor 1 and "4.10" has
  // minor 10. The last conversion catches anything behind the minor number, so "4.10b" yields
  // three results and is refused; "4." yields one but holds a dot and is refused too.
  const int n = std::sscanf(text.c_str(), "%3u.%3u%c", &a, &b, &tail);
  const bool valid = (n == 2 || (n == 1 && text.find('.') == std::string::npos)) && !text.empty() &&
                     std::isdigit(static_cast<unsigned char>(text[0]));
  if (!valid || a > 255 || b > 255) {
    t.Fail(key, "\"" + text + "\" is not a version MAJOR.MINOR with numbers 0..255");
  }
  // Written only after all checks, so a refused text leaves the header fields at zero.
  major = static_cast<std::uint8_t>(a);
  minor = static_cast<std::uint8_t>(b);
}

// Normalises line ends to CR LF, as the setup's text boxes show them.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a line feed without a carriage return before it gets one: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc". This can run on text in code page 936, since no double-byte character there
    // contains the byte 0x0A.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += '\r';
    }
    out += text[i];
  }
  return out;
}

// What is wrong with a path that cannot be read as a file, or an empty text.
std::string ProblemOfFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before `error`, which may be set for a missing file too and would then replace this
  // wording with the system's. Callers put their own subject in front, so each text must continue
  // a sentence.
  if (status.type() == fs::file_type::not_found) {
    return "does not exist";
  }
  if (error) {
    return error.message();
  }
  // Some systems let a directory be opened as a stream, so the fault is named here rather than
  // left to the read.
  if (fs::is_directory(status)) {
    return "is a directory, not a file";
  }
  return std::string();
}

// A '*' or '?' pattern against `text`; "**" also matches across '/'.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Works by recursion on what is left of both texts and succeeds only when both are used up.
  // Bytes are compared as they are, so letter case counts.
  if (pattern.empty()) {
    return text.empty();
  }
  if (pattern[0] == '*') {
    const bool deep = pattern.size() > 1 && pattern[1] == '*';
    std::string_view rest = pattern.substr(deep ? 2 : 1);
    if (deep && !rest.empty() && rest[0] == '/') {
      // "**/" also matches no directory at all.
      if (GlobMatch(rest.substr(1), text)) {
        return true;
      }
    }
    // Tries every length the star could cover, including none and the whole text.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (GlobMatch(rest, text.substr(i))) {
        return true;
      }
      if (i < text.size() && text[i] == '/' && !deep) {
        return false;
      }
    }
    return false;
  }
  if (text.empty() || (pattern[0] == '?' ? text[0] == '/' : pattern[0] != text[0])) {
    return false;
  }
  return GlobMatch(pattern.substr(1), text.substr(1));
}

// A pattern with a '/' is matched against the path below the source
// directory, one without against the last name only.
bool PatternMatches(const std::string& pattern, const std::string& relative) {
  if (pattern.find('/') != std::string::npos) {
    return GlobMatch(pattern, relative);
  }
  const std::size_t slash = relative.rfind('/');
  return GlobMatch(pattern, slash == std::string::npos ? relative : relative.substr(slash + 1));
}

// Letter case does not distinguish Windows paths: ASCII letters are folded;
// the trail byte of a double-byte character is kept as it is.
std::string FoldedPath(const std::string& gbk) {
  std::string out = gbk;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    // The second byte of a character can lie in the range of the capitals A to Z. Folding it would
    // turn the character into another one and make two different destinations look equal.
    if (GbkLeadBytes().IsLead(c)) {
      ++i;
    } else {
      out[i] = static_cast<char>(std::tolower(c));
    }
  }
  return out;
}

// toml++ 3.3 asks whether a character is whitespace at some places where a
// non-ASCII character can stand, and for most characters of the blocks
// U+00A0..U+0499, U+2F6E..U+3367 and U+FB06..U+FEFE its answer runs into
// code it marks unreachable: undefined behaviour.  Those characters are
// refused before the parser sees them wherever it would ask: outside
// strings and comments (where TOML takes no such character anyway), right
// after a backslash of a multi-line basic string, and as the first
// character a line-ending backslash leaves there.
bool UnsafeForParser(char32_t c) {
  // The three characters named here lie in blocks 0, 11 and 63 themselves, so they must be let
  // through before the block is tested. The lower bound also keeps the subtraction below from
  // wrapping.
  if (c < 0xA0 || c > 0xFEFF || c == 0xA0 || c == 0x3000 || c == 0xFEFF) {
    return false;
  }
  // Each block has 0x3FA (1018) code points. U+00E9 falls in block 0 and is refused; U+4E2D gives
  // 19853 / 1018 = 19 and passes.
  const std::uint32_t block = (c - 0xA0) / 0x3FA;
  return block == 0 || block == 11 || block == 63;
}

// The code point at `pos` and its length in bytes; a byte that starts no
// valid sequence counts as one character (the parser refuses it).
std::pair<char32_t, std::size_t> CodePointAt(std::string_view text, std::size_t pos) {
  // `pos` must lie inside the text. The leading bits of the first byte give the length of the
  // sequence; 0 marks a byte that cannot start one.
  const auto b = static_cast<unsigned char>(text[pos]);
  const std::size_t length = b < 0x80         ? 1
                             : (b >> 5) == 6  ? 2
                             : (b >> 4) == 14 ? 3
                             : (b >> 3) == 30 ? 4
                                              : 0;
  if (length == 0 || pos + length > text.size()) {
    // A length of 1 keeps every caller moving forward. U+FFFD lies above the range UnsafeForParser
    // tests, so such a byte goes on to the parser.
    return {0xFFFD, 1};
  }
  // The mask keeps the payload bits of the first byte. E4 B8 AD starts with 4, becomes 0x138 with
  // the second byte and 0x4E2D with the third.
  char32_t c = length == 1 ? b : (b & (0x7Fu >> length));
  for (std::size_t i = 1; i < length; ++i) {
    const auto t = static_cast<unsigned char>(text[pos + i]);
    if ((t >> 6) != 2) {
      return {0xFFFD, 1};
    }
    c = (c << 6) | (t & 0x3Fu);
  }
  return {c, length};
}

// Offset of the first character the parser must not see, or npos.
std::size_t FindUnsafeCharacter(std::string_view text) {
  // A small scanner that knows just enough TOML to tell strings and comments from the rest. It
  // does not judge the syntax; malformed text is left for the parser to report.
  enum { kPlain, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral } state = kPlain;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto [c, length] = CodePointAt(text, pos);
    // Shorter than three bytes near the end, where the comparisons with triple quotes simply fail.
    const std::string_view three = text.substr(pos, 3);
    std::size_t step = length;
    switch (state) {
      case kPlain:
        if (c == '#') {
          state = kComment;
        } else if (three == "\"\"\"" || three == "'''") {
          // Triple quotes are recognised before single ones; otherwise three quotes would read as
          // an empty string followed by the start of another.
          state = c == '"' ? kMultiBasic : kMultiLiteral;
          step = 3;
        } else if (c == '"' || c == '\'') {
          state = c == '"' ? kBasic : kLiteral;
        } else if (UnsafeForParser(c)) {
          return pos;
        }
        break;
      case kComment:
        state = c == '\n' ? kPlain : kComment;
        break;
      case kBasic:
      case kLiteral:
        // A line end also closes a one-line string, so that an unfinished one does not hide the
        // rest of the file from the scan.
        if (c == '\n' || c == (state == kBasic ? U'"' : U'\'')) {
          state = kPlain;
        } else if (c == '\\' && state == kBasic && pos + 1 < text.size()) {
          // Steps over the escaped character, so that \" does not end the string.
          step += CodePointAt(text, pos + 1).second;  // the escaped character
        }
        break;
      case kMultiLiteral:
        if (three == "'''") {
          state = kPlain;
          step = 3;
        }
        break;
      case kMultiBasic:
        if (three == "\"\"\"") {
          state = kPlain;
          step = 3;
        } else if (c == '\\' && pos + 1 < text.size()) {
          // The character behind the backslash, or behind the blanks and
          // line ends that a line-ending backslash takes away.
          std::size_t next = pos + 1;
          while (next < text.size() && (text[next] == ' ' || text[next] == '\t' ||
                                        text[next] == '\r' || text[next] == '\n')) {
            ++next;
          }
          // Only blanks follow up to the end, so no character is left to test and the unfinished
          // string is the parser's to report.
          if (next == text.size()) {
            return std::string_view::npos;
          }
          if (UnsafeForParser(CodePointAt(text, next).first)) {
            return next;
          }
          // A blank behind the backslash is skipped with the rest; any
          // other character is the escaped one.
          step = next == pos + 1 ? 1 + CodePointAt(text, next).second : next - pos;
        }
        break;
    }
    pos += step;
  }
  return std::string_view::npos;
}

class ManifestReader {
 public:
  // Files named in the manifest are looked up from the manifest's own directory, not the working
  // directory. An absolute path replaces dir_ when the two are joined.
  ManifestReader(const std::string& path, TErrorList& errors)
      : path_(path), dir_(fs::u8path(path).parent_path()), errors_(errors) {}

  // Meant to run once per reader: m_ is moved out at the end, and destinations_ keeps the entries
  // of the run.
  TManifest Read() {
    const fs::path file = fs::u8path(path_);
    std::string problem = ProblemOfFile(file);
    if (problem.empty()) {
      try {
        source_ = ReadBytes(file);
      } catch (const Exception&) {
        problem = std::strerror(errno);
      }
    }
    if (!problem.empty()) {
      throw EManifestError(path_ + ": the manifest " + problem);
    }
    // Must stay ahead of toml::parse, because the characters looked for here are those that would
    // bring the parser into undefined behaviour.
    if (const std::size_t at = FindUnsafeCharacter(source_); at != std::string_view::npos) {
      const std::size_t line = static_cast<std::size_t>(
          std::count(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      std::size_t column = 1;
      // On the first line rfind gives npos, and adding 1 wraps to offset 0. Whole characters are
      // counted, not bytes: for a character at offset 4 behind "a = " the column is 5.
      for (std::size_t i = source_.rfind('\n', at) + 1; i < at;
           i += CodePointAt(source_, i).second) {
        ++column;
      }
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X",
                    static_cast<unsigned>(CodePointAt(source_, at).first));
      throw EManifestError(path_ + ":" + std::to_string(line + 1) + ":" + std::to_string(column) +
                           ": the character " + code +
                           " cannot stand outside a string or directly behind a backslash");
    }
    // Every Table made below refers into this object, so it has to live until the last section is
    // read.
    toml::table root;
    try {
      root = toml::parse(source_, path_);
    } catch (const toml::parse_error& e) {
      throw EManifestError(Location(path_, e.source()) + ": " + std::string(e.description()));
    }
    Table top = MakeTable(root, "manifest");
    top.CheckKeys(
        {"setup", "build", "dirs", "files", "icons", "ini", "registry", "uninstall_delete", "run"});
    // A `setup` that is not a table gives null as well and gets the same message. It is collected,
    // so the other sections are still checked.
    if (!root.get_as<toml::table>("setup")) {
      top.Collect([&] { top.Fail("setup", "the [setup] table is missing"); });
    } else {
      ReadSetup(MakeTable(*root.get_as<toml::table>("setup"), "setup"));
    }
    if (root.contains("build")) {
      top.Collect([&] { ReadBuild(SubTable(top, "build")); });
    }
    ForEach(top, "dirs", [&](const Table& t) { ReadDir(t); });
    ForEach(top, "files", [&](const Table& t) { ReadFile(t); });
    ForEach(top, "icons", [&](const Table& t) { ReadIcon(t); });
    ForEach(top, "ini", [&](const Table& t) { ReadIni(t); });
    ForEach(top, "registry", [&](const Table& t) { ReadReg(t); });
    ForEach(top, "uninstall_delete", [&](const Table& t) { ReadUninstallDelete(t); });
    ForEach(top, "run", [&](const Table& t) { ReadRun(t); });
    // m_ is a member, not a local variable, so a plain return would copy it.
    return std::move(m_);
  }

 private:
  Table MakeTable(const toml::table& table, std::string context) {
    return Table(path_, source_, table, std::move(context), errors_);
  }

  Table SubTable(const Table& top, const char* key) {
    const toml::table* t = top.Raw().get_as<toml::table>(key);
    if (t == nullptr) {
      top.Fail(key, "must be a table");
    }
    return MakeTable(*t, key);
  }

  template <typename F>
  void ForEach(const Table& top, const char* key, F read) {
    // An absent section is the same as an empty one.
    const toml::node* node = top.Get(key);
    if (node == nullptr) {
      return;
    }
    const toml::array* list = node->as_array();
    if (list == nullptr) {
      top.Collect(
          [&] { top.Fail(key, "must be an array of tables ([[" + std::string(key) + "]])"); });
      return;
    }
    std::size_t i = 0;
    for (const toml::node& element : *list) {
      // The index counts every element, faulty ones too, so files[2] is the third entry in the
      // manifest even if an earlier one was left out of the records.
      const std::string context = std::string(key) + "[" + std::to_string(i++) + "]";
      if (!element.is_table()) {
        errors_.Add(Location(path_, element.source()) + ": " + context + ": must be a table");
        continue;
      }
      // A faulty item is left out; the next one is still checked.
      const Table t = MakeTable(*element.as_table(), context);
      t.Collect([&] { read(t); });
    }
  }

  // A text file named by `key`: UTF-8 converted to code page 936 with
  // CR LF line ends, or the raw bytes.
  std::optional<std::string> TextFile(const Table& t, const char* key, bool raw) {
    if (!t.Has(key)) {
      return std::nullopt;
    }
    const fs::path file = dir_ / fs::u8path(t.Utf8(key, false));
    const std::string problem = ProblemOfFile(file);
    if (!problem.empty()) {
      t.Fail(key, "cannot open " + file.u8string() + ": it " + problem);
    }
    std::string bytes;
    try {
      bytes = ReadBytes(file);
    } catch (const Exception& e) {
      t.Fail(key, std::string(e.what()) + " " + file.u8string() + ": " + std::strerror(errno));
    }
    if (!raw) {
      // The byte order mark is dropped before the conversion, so that it is not treated as part of
      // the text. Raw files keep it, since their bytes are taken as they are.
      if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
      }
      try {
        bytes = WithCrLf(Utf8ToGbk(bytes));
      } catch (const Exception& e) {
        t.Fail(key, file.u8string() + ": " + e.what());
      }
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      t.Fail(key, "the text is larger than 2 GB");
    }
    // A converted file that held nothing but a byte order mark also ends here.
    if (bytes.empty()) {
      return std::nullopt;  // size 0 means no text
    }
    return bytes;
  }

  void ReadSetup(const Table& t) {
    t.CheckKeys({"product_name", "product_name_with_version", "footer_text", "target_folder_name",
                 "program_group_name", "uninstall_icon_caption", "min_windows_version",
                 "min_nt_version", "background_color", "options", "license_file",
                 "info_before_file", "info_after_file", "text_files_raw"});
    TInfoHeader& h = m_.Info.Header;
    // Clears the record first, so that a field whose text is absent or faulty holds zeros.
    h = ZeroRecord<TInfoHeader>();
    // Each field on its own, so that every fault of the header is reported.
    const auto c = [&](auto read) { t.Collect(read); };
    c([&] { h.ProductName.Assign(t.Text("product_name", 63, Constants::kNone, true)); });
    // Has to follow product_name, whose converted text serves as the default. If that field was
    // faulty, the default is empty.
    c([&] {
      h.ProductNameWithVersion.Assign(
          t.Has("product_name_with_version")
              ? t.Text("product_name_with_version", 63, Constants::kNone)
              : h.ProductName.Str());
    });
    c([&] { h.FooterText.Assign(t.Text("footer_text", 63, Constants::kNone)); });
    c([&] { h.TargetFolderName.Assign(t.Text("target_folder_name", 63, Constants::kNone)); });
    c([&] { h.ProgramGroupName.Assign(t.Text("program_group_name", 63, Constants::kNone)); });
    c([&] {
      h.UninstallIconCaption.Assign(t.Text("uninstall_icon_caption", 63, Constants::kNone));
    });
    c([&] { ParseWindowsVersion(t, "min_windows_version", h.MinWinMajor, h.MinWinMinor, "4.0"); });
    c([&] { ParseWindowsVersion(t, "min_nt_version", h.MinNTMajor, h.MinNTMinor, "4.0"); });
    c([&] { h.BackgroundColor = BackgroundColor(t); });
    c([&] { h.Options = static_cast<std::uint16_t>(t.Flags("options", kHeaderOptionNames)); });
    // Read before the three text files, which depend on it; a faulty value is reported and leaves
    // it false.
    bool raw = false;
    c([&] { raw = t.Bool("text_files_raw", false); });
    c([&] { m_.Info.LicenseText = TextFile(t, "license_file", raw); });
    c([&] { m_.Info.InfoBeforeText = TextFile(t, "info_before_file", raw); });
    c([&] { m_.Info.InfoAfterText = TextFile(t, "info_after_file", raw); });
  }

  // A TColor: an integer (system colours are 0x80000000 + index), or
  // "#RRGGBB", stored as 0x00BBGGRR.
  static std::int32_t BackgroundColor(const Table& t) {
    const toml::node* node = t.Get("background_color");
    if (node == nullptr) {
      return 0x800000;  // dark blue
    }
    if (node->is_string()) {
      const std::string& text = node->as_string()->get();
      unsigned rgb = 0;
      char tail = 0;
      // Exactly one conversion must succeed. In "#12345g" the hexadecimal number stops at the g,
      // which then lands in `tail` and makes the count 2.
      if (text.size() != 7 || std::sscanf(text.c_str(), "#%6x%c", &rgb, &tail) != 1) {
        t.Fail("background_color", "\"" + text + "\" is not a colour #RRGGBB");
      }
      // Swaps red and blue: "#123456" is read as 0x123456 and stored as 0x563412.
      return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
    }
    // The range covers both ways of writing the same 32 bits: 0x8000000F and -2147483633 end as
    // the same value. The fallback is not used, as the key is known to be present.
    const std::int64_t value =
        t.Integer("background_color", std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::uint32_t>::max(), 0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  void ReadBuild(const Table& t) {
    t.CheckKeys({"time_zone_offset"});
    if (t.Has("time_zone_offset")) {
      // In minutes, up to a day either way. Without the key the field stays as TManifest
      // initialises it.
      m_.TimeZoneOffset =
          static_cast<std::int32_t>(t.Integer("time_zone_offset", -24 * 60, 24 * 60, 0));
    }
  }

  void ReadDir(const Table& t) {
    t.CheckKeys({"path", "flags"});
    auto item = ZeroRecord<TDirItem>();
    // The number passed to Text must agree with the size of the record's field; a longer text is
    // then refused with a message before Assign. The same holds for the other item functions.
    item.Path.Assign(t.Text("path", 47, Constants::kChecked, true));
    item.DirFlags = static_cast<std::uint8_t>(t.Flags("flags", kDirFlagNames));
    m_.Info.DirItems.push_back(item);
  }

  void ReadFile(const Table& t) {
    t.CheckKeys({"source", "dest_path", "replace_mode", "flags", "version_flags", "version",
                 "source_time", "include", "exclude"});
    auto item = ZeroRecord<TFileItem>();
    TManifestFile file;
    file.Where = t.Where();
    const fs::path source = dir_ / fs::u8path(t.Utf8("source", true));
    file.SourcePath = source.u8string();
    item.FileFlags = static_cast<std::uint8_t>(t.Flags("flags", kFileFlagNames));
    std::error_code error;
    // With the error code passed in, a source that does not exist counts as a plain file and
    // raises nothing here.
    const bool directory = fs::is_directory(source, error);
    if (!directory) {
      for (const char* key : {"include", "exclude"}) {
        if (t.Has(key)) {
          t.Fail(key, "only a directory source takes patterns; " + source.u8string() +
                          " is not a directory");
        }
      }
    }
    // The uninstall data file is installed under its own name.
    const bool needsDest = directory || !(item.FileFlags & ffUninstallData);
    const std::string dest = t.Text("dest_path", 63, Constants::kChecked, needsDest);
    item.ReplaceMode = t.Enum("replace_mode", ReplaceModeName, rpDefault);
    // vfHasVersion follows from `version`.
    item.VersionFlags =
        static_cast<std::uint8_t>(t.Flags("version_flags", kVersionFlagNames, vfTimeOnTie));
    ReadVersion(t, file);
    if (const toml::node* node = t.Get("source_time")) {
      file.SourceTime = SourceTime(t, *node, file.SourceTimeIsUtc);
    }
    // From here on a single file and a directory differ: one item with the destination as given,
    // or one item per file found below the source.
    if (!directory) {
      item.DestPath.Assign(dest);
      AddFile(t, "dest_path", item, std::move(file));
      return;
    }
    if (item.FileFlags & ffUninstallData) {
      t.Fail("flags", "a directory source cannot be the uninstall data file");
    }
    const std::vector<std::string> include = Patterns(t, "include");
    const std::vector<std::string> exclude = Patterns(t, "exclude");
    const std::vector<std::string> found = ListDirectory(t, source, include, exclude);
    // A selection without a file is an error, so that a mistyped pattern does not quietly leave
    // out a whole directory.
    if (found.empty()) {
      t.Fail("source", source.u8string() + " holds no file that the patterns select");
    }
    for (const std::string& relative : found) {
      // Every file's own fault is reported, naming it; the others go on.
      t.Collect([&] {
        std::string windows = relative;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        // Each file starts as a copy of the settings read above, so the version and time given for
        // the directory apply to all of its files.
        TManifestFile each = file;
        each.SourcePath = (source / fs::u8path(relative)).u8string();
        std::string gbk;
        try {
          gbk = Utf8ToGbk(dest + "\\" + windows);
        } catch (const Exception& e) {
          t.Fail("source", relative + ": " + e.what());
        }
        // Measured again on the joined path, because Text saw only the directory part of it.
        if (gbk.size() > 63) {
          t.Fail("dest_path", relative + ": the destination " + dest + "\\" + windows + " is " +
                                  std::to_string(gbk.size()) +
                                  " bytes in code page 936, the field holds 63");
        }
        // File systems other than those of Windows allow such names, so the walk can bring them in
        // although dest_path itself was checked.
        if (windows.find_first_of("|?*<>\":") != std::string::npos ||
            std::any_of(windows.begin(), windows.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20; })) {
          t.Fail("source", relative + ": the file name is not a valid Windows name");
        }
        auto copy = item;
        copy.DestPath.Assign(gbk);
        AddFile(t, "source", copy, std::move(each), relative);
      });
    }
  }

  // Adds a file item unless another one has the same destination.
  void AddFile(const Table& t, const char* field, const TFileItem& item, TManifestFile file,
               const std::string& relative = std::string()) {
    const std::string dest = item.DestPath.Str();
    // An uninstall data file may come without a destination, and an empty one is not compared with
    // others.
    if (!dest.empty()) {
      const std::string who = t.Context() + (relative.empty() ? "" : " (" + relative + ")");
      // emplace leaves an existing entry alone, so `it->second` names the first item with this
      // destination. The later one is reported and left out.
      auto [it, added] = destinations_.emplace(FoldedPath(dest), who);
      if (!added) {
        t.Fail(field, (relative.empty() ? "" : relative + ": ") + "the destination " +
                          GbkToUtf8(dest) + " is also that of " + it->second +
                          " (letter case does not count)");
      }
    }
    // The two lists run in parallel: entry i of Files describes the source of entry i of
    // FileItems. They grow only here, together and after every check, and must stay the same
    // length.
    m_.Info.FileItems.push_back(item);
    m_.Files.push_back(std::move(file));
  }

  static std::vector<std::string> Patterns(const Table& t, const char* key) {
    std::vector<std::string> patterns;
    const toml::node* node = t.Get(key);
    // Absent and empty lists mean the same. Without include patterns every file is selected, and
    // without exclude patterns none is left out.
    if (node == nullptr) {
      return patterns;
    }
    const toml::array* list = node->as_array();
    if (list == nullptr) {
      t.Fail(key, "must be a list of patterns such as [\"*.dll\", \"doc/**\"]");
    }
    for (const toml::node& element : *list) {
      if (!element.is_string() || element.as_string()->get().empty()) {
        t.Fail(element.source(), key, "must be a list of patterns such as [\"*.dll\"]");
      }
      patterns.push_back(element.as_string()->get());
    }
    return patterns;
  }

  // The files below `root` that the patterns select, as paths relative to
  // it with '/' between the names, sorted byte by byte so that the items
  // come in the same order on every system.  An excluded directory is not
  // entered; links to directories are not followed.
  static std::vector<std::string> ListDirectory(const Table& t, const fs::path& root,
                                                const std::vector<std::string>& include,
                                                const std::vector<std::string>& exclude) {
    const auto matchesAny = [](const std::vector<std::string>& patterns,
                               const std::string& relative) {
      return std::any_of(patterns.begin(), patterns.end(),
                         [&](const std::string& p) { return PatternMatches(p, relative); });
    };
    // A bound on the walk, so that naming "/" by mistake ends soon.
    constexpr std::size_t kMaxEntries = 100000;
    std::size_t entries = 0;
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    // A failure in the constructor or in a step ends the loop and is reported after it, so a
    // partial list is never used.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // Counts folders and excluded entries too, but not what lies below an excluded folder, which
      // is never entered.
      if (++entries > kMaxEntries) {
        t.Fail("source", root.u8string() + " holds more than " + std::to_string(kMaxEntries) +
                             " files and folders; name a smaller directory or exclude folders");
      }
      const std::string relative = it->path().lexically_relative(root).generic_u8string();
      std::error_code ignored;
      // Exclusion goes first and wins over include. The folder must also be cut off here: a
      // pattern "tmp" matches the folder tmp but not "tmp/a.txt", so its files would otherwise be
      // selected.
      if (matchesAny(exclude, relative)) {
        if (it->is_directory(ignored)) {
          it.disable_recursion_pending();
        }
        continue;
      }
      // Include patterns apply to files only. A folder that matches none of them is still entered,
      // so "*.dll" finds files at any depth.
      if (it->is_regular_file(ignored) && (include.empty() || matchesAny(include, relative))) {
        found.push_back(relative);
      }
    }
    if (error) {
      t.Fail("source", root.u8string() + ": cannot list the directory: " + error.message());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static void ReadVersion(const Table& t, TManifestFile& file) {
    if (!t.Has("version")) {
      return;
    }
    const std::string text = t.Utf8("version", false);
    if (text == "auto") {
      file.VersionMode = TManifestFile::Version::kFromFile;
      return;
    }
    if (text == "none") {
      file.VersionMode = TManifestFile::Version::kNone;
      return;
    }
    unsigned v[4];
    char tail = 0;
    // The order of the tests matters: v is fully set only when sscanf returned 4. Text behind the
    // last number makes the count 5, and the digit test refuses the leading blank or sign that %u
    // would accept.
    if (std::sscanf(text.c_str(), "%5u.%5u.%5u.%5u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4 ||
        v[0] > 0xFFFF || v[1] > 0xFFFF || v[2] > 0xFFFF || v[3] > 0xFFFF ||
        !std::isdigit(static_cast<unsigned char>(text[0]))) {
      t.Fail("version", "\"" + text +
                            "\" is not \"auto\", \"none\" nor a version A.B.C.D with numbers "
                            "0..65535");
    }
    file.VersionMode = TManifestFile::Version::kGiven;
    // Two 16-bit parts go into each word: 4.72.3110.8 gives 0x00040048 and 0x0C260008.
    file.VersionMS = (v[0] << 16) | v[1];
    file.VersionLS = (v[2] << 16) | v[3];
  }

  // A TOML local date-time is the local time itself; one with an offset is
  // an instant, kept as UTC and written later in the build's time zone.
  static std::uint64_t SourceTime(const Table& t, const toml::node& node, bool& isUtc) {
    // A date without a time, or a time without a date, is another TOML type and gives null here,
    // as a string does.
    const toml::date_time* dt = node.as_date_time() ? &node.as_date_time()->get() : nullptr;
    if (dt == nullptr) {
      t.Fail("source_time", "must be a date and time such as 2024-05-01T12:00:00");
    }
    // 2024-05-01T12:00:00 is day 19844, which gives 19844 * 86400 + 43200 = 1714564800 seconds.
    std::int64_t seconds = DaysFromCivil(dt->date.year, dt->date.month, dt->date.day) * 86400 +
                           dt->time.hour * 3600 + dt->time.minute * 60 + dt->time.second;
    // Subtracting the offset leads back to UTC: 12:00 at +02:00 is 10:00. For a local time `isUtc`
    // is not touched, so the caller's initial value stands.
    if (dt->offset) {
      // An instant: its local time is taken in the build's time zone.
      seconds -= static_cast<std::int64_t>(dt->offset->minutes) * 60;
      isUtc = true;
    }
    // A file time counts steps of 100 nanoseconds from 1601; 11644473600 is the number of seconds
    // from there to 1970. TOML years end at 9999, so the product fits into 64 bits.
    const std::int64_t filetime = (seconds + 11644473600LL) * 10000000LL +
                                  static_cast<std::int64_t>(dt->time.nanosecond / 100);
    // TOML allows years from 0, and a negative count would turn into a huge one in the cast below.
    if (filetime < 0) {
      t.Fail("source_time", "lies before 1601");
    }
    return static_cast<std::uint64_t>(filetime);
  }

  void ReadIcon(const Table& t) {
    t.CheckKeys({"link_name", "target_path", "arguments", "start_dir", "icon_path", "icon_number"});
    auto item = ZeroRecord<TIconItem>();
    item.LinkName.Assign(t.Text("link_name", 47, Constants::kChecked, true));
    item.TargetPath.Assign(t.Text("target_path", 63, Constants::kChecked, true));
    item.Arguments.Assign(t.Text("arguments", 127, Constants::kFree));
    item.StartDir.Assign(t.Text("start_dir", 47, Constants::kChecked));
    item.IconPath.Assign(t.Text("icon_path", 63, Constants::kChecked));
    item.IconNumber =
        static_cast<std::int32_t>(t.Integer("icon_number", std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), 0));
    m_.Info.IconItems.push_back(item);
  }

  void ReadIni(const Table& t) {
    t.CheckKeys({"ini_file", "section", "key_name", "key_value", "flags", "allow_broad_removal"});
    auto item = ZeroRecord<TIniItem>();
    item.IniFile.Assign(t.Text("ini_file", 63, Constants::kChecked));
    item.Section.Assign(t.Text("section", 47, Constants::kFree, true));
    item.KeyName.Assign(t.Text("key_name", 47, Constants::kFree, true));
    item.KeyValue.Assign(t.Text("key_value", 127, Constants::kFree));
    item.IniFlags = static_cast<std::uint8_t>(t.Flags("flags", kIniFlagNames));
    const bool allowBroad = t.Bool("allow_broad_removal", false);
    // Only the removal of a whole section is questioned; the other removal choices pass without
    // this test.
    if (IniRemoval(item.IniFlags) == ifRemoveSection && !allowBroad) {
      // Read again as UTF-8, because the record already holds the converted bytes while the
      // messages are written in UTF-8.
      const std::string file = t.Utf8("ini_file", false);
      const std::string section = t.Utf8("section", true);
      if (WindowsIniSection(file, section)) {
        t.Fail("flags", "remove_section would remove the section [" + section + "] of " +
                            (file.empty() ? std::string("WIN.INI") : file) +
                            " at uninstall and rollback, a section Windows itself reads; use "
                            "remove_key to take back only this entry, or set "
                            "allow_broad_removal = true for this item");
      }
    }
    m_.Info.IniItems.push_back(item);
  }

  static std::uint32_t RootKey(const Table& t) {
    static const struct {
      const char* Long;
      const char* Short;
      std::uint32_t Value;
    } kRoots[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", 0x80000000u},   {"HKEY_CURRENT_USER", "HKCU", 0x80000001u},
        {"HKEY_LOCAL_MACHINE", "HKLM", 0x80000002u},  {"HKEY_USERS", "HKU", 0x80000003u},
        {"HKEY_CURRENT_CONFIG", "HKCC", 0x80000005u}, {"HKEY_DYN_DATA", "HKDD", 0x80000006u},
    };
    const toml::node* node = t.Get("root_key");
    // A number is taken as it is over the full 32-bit range and need not be in the table, so a
    // root without a name there can still be given.
    if (node != nullptr && node->is_integer()) {
      return static_cast<std::uint32_t>(
          t.Integer("root_key", 0, std::numeric_limits<std::uint32_t>::max(), 0));
    }
    const std::string name = t.Utf8("root_key", true);
    std::string known;
    for (const auto& root : kRoots) {
      // Long and short forms are compared exactly, so "hklm" is unknown.
      if (name == root.Long || name == root.Short) {
        return root.Value;
      }
      known += known.empty() ? root.Long : std::string(", ") + root.Long;
    }
    t.Fail("root_key", "unknown root key \"" + name + "\" (known: " + known +
                           ", their short forms such as HKLM, or a number)");
  }

  // Binary data: a list of byte values or a text of hexadecimal pairs
  // ("01 ff 7f"; blanks between the pairs are allowed).
  static std::string BinaryData(const Table& t) {
    const toml::node* node = t.Get("value_data");
    std::string data;
    if (node == nullptr) {
      return data;
    }
    if (const toml::array* list = node->as_array()) {
      for (const toml::node& element : *list) {
        const auto* number = element.as_integer();
        if (number == nullptr || number->get() < 0 || number->get() > 255) {
          t.Fail(element.source(), "value_data", "must be a list of bytes 0..255");
        }
        data += static_cast<char>(number->get());
      }
    } else if (node->is_string()) {
      const std::string& text = node->as_string()->get();
      std::string digits;
      // Blanks are dropped before the digits are paired, so "01 ff" and "01ff" give the same two
      // bytes, 0x01 and 0xFF.
      for (char c : text) {
        if (c == ' ') {
          continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
          t.Fail("value_data", "\"" + text + "\" is not hexadecimal bytes such as \"01 ff\"");
        }
        digits += c;
      }
      if (digits.size() % 2 != 0) {
        t.Fail("value_data", "\"" + text + "\" has an odd number of hexadecimal digits");
      }
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        // The substring always holds two checked hexadecimal digits, so stoi cannot throw here.
        data += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      }
    } else {
      t.Fail("value_data", "must be a list of bytes or a hexadecimal text");
    }
    if (data.size() > kMaxRegBinaryLength) {
      t.Fail("value_data", "the data are " + std::to_string(data.size()) +
                               " bytes, the field holds " + std::to_string(kMaxRegBinaryLength));
    }
    return data;
  }

  void ReadReg(const Table& t) {
    t.CheckKeys({"root_key", "sub_key", "value_name", "value_kind", "value_data", "flags",
                 "allow_broad_removal"});
    auto item = ZeroRecord<TRegItem>();
    item.RootKey = RootKey(t);
    item.SubKey.Assign(t.Text("sub_key", 128, Constants::kFree, true));
    item.ValueName.Assign(t.Text("value_name", 48, Constants::kFree));
    item.ValueKind = t.Enum("value_kind", ValueKindName, vkNone);
    switch (item.ValueKind) {
      case vkNone:
        // Data without a kind is refused rather than ignored, as it usually means that value_kind
        // was forgotten.
        if (t.Has("value_data")) {
          t.Fail("value_data", "a key without a value (value_kind \"none\") takes no data");
        }
        break;
      case vkString:
      case vkExpandString:
        item.SetValueString(t.Text("value_data", 256, Constants::kFree));
        break;
      case vkNumber:
        // Accepts signed and unsigned spelling: -1 and 4294967295 both store 0xFFFFFFFF. Without
        // value_data the number is 0.
        item.SetValueNumber(static_cast<std::uint32_t>(
            t.Integer("value_data", std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::uint32_t>::max(), 0)));
        break;
      default:
        item.SetValueBinary(BinaryData(t));
        break;
    }
    // A TOML escape can put a zero character into a string. Binary items are passed over because
    // their data is hexadecimal text; a zero in their names is still caught by the next loop.
    for (const char* key : {"sub_key", "value_name", "value_data"}) {
      const toml::node* node = t.Get(key);
      if (node && node->is_string() && item.ValueKind != vkBinary &&
          node->as_string()->get().find('\0') != std::string::npos) {
        t.Fail(key, "a zero character would end the text");
      }
    }
    // Key names are paths of the registry.
    for (const char* key : {"sub_key", "value_name"}) {
      if (const toml::node* node = t.Get(key); node && node->is_string()) {
        t.CheckControlCharacters(key, node->as_string()->get());
      }
    }
    item.RegFlags = static_cast<std::uint8_t>(t.Flags("flags", kRegFlagNames));
    const bool allowBroad = t.Bool("allow_broad_removal", false);
    // Comes before the record is stored, so a refused item does not reach the result. Only the
    // removal of a whole key tree is tested; allow_broad_removal skips the test for this one item.
    if (RegRemoval(item.RegFlags) == rgRemoveKeyTree && !allowBroad) {
      const std::string subKey = t.Utf8("sub_key", true);
      const TBroadKey broad = BroadRegistryKey(item.RootKey, subKey);
      if (broad != TBroadKey::kNone) {
        t.Fail("flags",
               "remove_key_tree would remove " + RootKeyName(item.RootKey) +
                   (subKey.empty() ? "" : "\\" + subKey) +
                   " with all its subkeys at uninstall and rollback: " +
                   (broad == TBroadKey::kShallow
                        ? "a key fewer than two levels below its root holds what many programs "
                          "share"
                        : "Windows and other programs keep their settings there") +
                   "; name a key of the product's own (such as Software\\COMPANY\\PRODUCT), or "
                   "set allow_broad_removal = true for this item");
      }
    }
    m_.Info.RegItems.push_back(item);
  }

  void ReadUninstallDelete(const Table& t) {
    t.CheckKeys({"delete_path"});
    auto item = ZeroRecord<TUninstallDeleteItem>();
    // The path check also refuses '*' and '?', so an item names one path and not a pattern.
    item.DeletePath.Assign(t.Text("delete_path", 63, Constants::kChecked, true));
    m_.Info.UninstallDeleteItems.push_back(item);
  }

  void ReadRun(const Table& t) {
    t.CheckKeys({"exe_path", "arguments", "flags"});
    auto item = ZeroRecord<TRunItem>();
    // The program is a checked path, while its arguments may hold braces of their own and are
    // checked for length and conversion only.
    item.ExePath.Assign(t.Text("exe_path", 63, Constants::kChecked, true));
    item.Arguments.Assign(t.Text("arguments", 127, Constants::kFree));
    item.RunFlags = static_cast<std::uint8_t>(t.Flags("flags", kRunFlagNames));
    m_.Info.RunItems.push_back(item);
  }

  std::string path_;
  fs::path dir_;
  TErrorList& errors_;
  // Must not change after the parse: IsBasicString looks up parser positions in these bytes.
  std::string source_;  // the manifest's bytes
  TManifest m_;
  // Destinations of the file items so far (folded), with the item.
  std::map<std::string, std::string> destinations_;
};

}  // namespace

std::uint64_t FileTimeOf(std::int64_t unixSeconds, std::int32_t offsetMinutes) {
  // Adds the offset to turn UTC into local time: 0 seconds with 480 minutes is 08:00 on
  // 1970-01-01, or 116445024000000000. The local time must not lie before 1601, since a negative
  // count would wrap in the cast.
  const std::int64_t local = unixSeconds + static_cast<std::int64_t>(offsetMinutes) * 60;
  return static_cast<std::uint64_t>((local + 11644473600LL) * 10000000LL);
}

TManifest ReadManifest(const std::string& path, TErrorList& errors) {
  // A fresh reader for each call keeps the destinations of one manifest from clashing with those
  // of another. `errors` is added to and not cleared here.
  ManifestReader reader(path, errors);
  return reader.Read();
}

}  // namespace qz::tool
