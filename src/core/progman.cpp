#include "core/progman.h"

#include <cstring>
#include <utility>

#include "core/text.h"

namespace qz {
namespace {

std::string Quoted(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s += '"';
  s += text;
  s += '"';
  return s;
}

// "[Name(\"text\")]"
std::string OneArgCommand(std::string_view name, std::string_view text) {
  std::string s = "[";
  s += name;
  s += '(';
  s += Quoted(text);
  s += ")]";
  return s;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) {
    ++pos;
  }
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) {
    ++b;
  }
  while (e > b && IsBlank(text[e - 1])) {
    --e;
  }
  return text.substr(b, e - b);
}

// Parses the argument list after "(" up to and including ")".  A field runs
// to the next comma or closing parenthesis outside double quotes; a field
// that is one quoted text loses its quotes, any other (a quoted program path
// followed by its parameters) is kept as it is.
bool ParseArgs(std::string_view text, std::size_t& pos, std::vector<std::string>& args) {
  SkipBlanks(text, pos);
  if (pos < text.size() && text[pos] == ')') {
    ++pos;
    return true;
  }
  for (;;) {
    const std::size_t start = pos;
    bool quoted = false;
    while (pos < text.size() && (quoted || (text[pos] != ',' && text[pos] != ')'))) {
      if (text[pos] == '"') {
        quoted = !quoted;
      }
      ++pos;
    }
    if (pos >= text.size()) {
      return false;  // an open quote or no closing parenthesis
    }
    std::string_view field = TrimBlanks(text.substr(start, pos - start));
    if (field.size() >= 2 && field.front() == '"' && field.find('"', 1) == field.size() - 1) {
      field = field.substr(1, field.size() - 2);
    }
    args.emplace_back(field);
    if (text[pos++] == ')') {
      return true;
    }
  }
}

}  // namespace

std::string CreateGroupCommand(std::string_view group) {
  return OneArgCommand("CreateGroup", group);
}

std::string ShowGroupCommand(std::string_view group) {
  // 5 = SW_SHOW: show the group window and activate it.
  return "[ShowGroup(" + Quoted(group) + ",5)]";
}

std::string ReplaceItemCommand(std::string_view item) {
  return OneArgCommand("ReplaceItem", item);
}

std::string AddItemCommand(std::string_view target, std::string_view arguments,
                           std::string_view item, std::string_view iconPath, int iconNumber,
                           std::string_view startDir) {
  // Program Manager's field order: command line, name, icon file, icon index,
  // x, y, working directory.
  std::string s = "[AddItem(" + QuoteIfSpaced(target);
  if (!arguments.empty()) {
    s += ' ';
    s += arguments;
  }
  s += ',' + Quoted(item);
  if (!iconPath.empty()) {
    s += ',' + Quoted(iconPath) + ',' + std::to_string(iconNumber);
  } else {
    s += ",,";
  }
  if (!startDir.empty()) {
    s += ",,," + Quoted(startDir);
  }
  s += ")]";
  return s;
}

std::string DeleteItemCommand(std::string_view item) {
  return OneArgCommand("DeleteItem", item);
}

std::string DeleteGroupCommand(std::string_view group) {
  return OneArgCommand("DeleteGroup", group);
}

std::string_view ProgmanReplyText(const void* data, std::size_t size) {
  if (data == nullptr) {
    return {};
  }
  const char* p = static_cast<const char*>(data);
  const void* zero = std::memchr(p, 0, size);
  return std::string_view(p, zero ? static_cast<const char*>(zero) - p : size);
}

std::vector<std::string> SplitGroupsReply(std::string_view reply) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < reply.size()) {
    const std::size_t end = reply.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(reply.substr(pos));
      break;
    }
    lines.emplace_back(reply.substr(pos, end - pos));
    pos = end + 1;
    if (reply[end] == '\r' && pos < reply.size() && reply[pos] == '\n') {
      ++pos;
    }
  }
  return lines;
}

bool ProgmanGroupIsEmpty(std::string_view reply) {
  // Only the description line counts: marks found in the item lines below it
  // would read some other field as the count.
  const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
  std::size_t pos = 0;
  for (const char mark : {'"', '"', ',', ','}) {
    pos = line.find(mark, pos);
    if (pos == std::string_view::npos) {
      return false;
    }
    ++pos;
  }
  return pos < line.size() && line[pos] == '0';
}

namespace {

// `field` without one pair of double quotes around it.
std::string Unquoted(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  return std::string(field);
}

std::optional<TProgmanItemLine> ReadItemLine(std::string_view line) {
  if (line.empty() || line.front() != '"') {
    return std::nullopt;
  }
  const std::size_t nameEnd = line.find("\",", 1);
  if (nameEnd == std::string_view::npos) {
    return std::nullopt;
  }
  TProgmanItemLine item;
  item.name = std::string(line.substr(1, nameEnd - 1));
  std::string_view rest = line.substr(nameEnd + 2);
  // From the right: the five numbers, the icon file and the directory; what
  // is left is the command line, commas and all.
  std::string* const fromRight[] = {&item.minimize, &item.hotKey,   &item.iconIndex, &item.y,
                                    &item.x,        &item.iconPath, &item.workingDir};
  for (std::string* field : fromRight) {
    const std::size_t comma = rest.rfind(',');
    if (comma == std::string_view::npos) {
      return std::nullopt;
    }
    *field = Unquoted(rest.substr(comma + 1));
    rest = rest.substr(0, comma);
  }
  item.commandLine = Unquoted(rest);
  return item;
}

}  // namespace

std::optional<TProgmanItemLine> FindProgmanItem(std::string_view reply, std::string_view item) {
  std::size_t start = reply.find_first_of("\r\n");  // past the description line
  while (start != std::string_view::npos && start < reply.size()) {
    start = reply.find_first_not_of("\r\n", start);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = reply.find_first_of("\r\n", start);
    const std::optional<TProgmanItemLine> line =
        ReadItemLine(reply.substr(start, end == std::string_view::npos ? end : end - start));
    if (line && SameTextAsciiCase(line->name, item)) {
      return line;
    }
    start = end;
  }
  return std::nullopt;
}

std::string RestoreItemCommand(const TProgmanItemLine& item) {
  // A comma would end the command line early; Program Manager takes one
  // in double quotes whole (a line with quotes of its own has none).
  const bool quote = item.commandLine.find(',') != std::string::npos &&
                     item.commandLine.find('"') == std::string::npos;
  const std::string commandLine = quote ? "\"" + item.commandLine + "\"" : item.commandLine;
  std::string command = "[AddItem(" + commandLine + ",\"" + item.name + "\",";
  command +=
      item.iconPath.empty() ? std::string(",") : "\"" + item.iconPath + "\"," + item.iconIndex;
  command += "," + item.x + "," + item.y + ",\"" + item.workingDir + "\"," + item.hotKey + "," +
             item.minimize + ")]";
  return command;
}

std::optional<std::vector<TProgmanCommand>> ParseProgmanCommands(std::string_view text) {
  std::vector<TProgmanCommand> commands;
  std::size_t pos = 0;
  SkipBlanks(text, pos);
  if (pos >= text.size()) {
    return std::nullopt;
  }
  while (pos < text.size()) {
    if (text[pos] != '[') {
      return std::nullopt;
    }
    ++pos;
    SkipBlanks(text, pos);
    const std::size_t nameEnd = text.find_first_of("(] \t\r\n", pos);
    if (nameEnd == std::string_view::npos || nameEnd == pos) {
      return std::nullopt;
    }
    TProgmanCommand cmd;
    cmd.name = std::string(text.substr(pos, nameEnd - pos));
    pos = nameEnd;
    SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == '(') {
      ++pos;
      if (!ParseArgs(text, pos, cmd.args)) {
        return std::nullopt;
      }
      SkipBlanks(text, pos);
    }
    if (pos >= text.size() || text[pos] != ']') {
      return std::nullopt;
    }
    ++pos;
    commands.push_back(std::move(cmd));
    SkipBlanks(text, pos);
  }
  return commands;
}

}  // namespace qz
