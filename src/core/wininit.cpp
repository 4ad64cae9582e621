/*
 * Rewrites the text of WININIT.INI in memory, putting one move line into the "[rename]" section or
 * taking it out again. Both ways cut the old text into views, compare a trimmed view of each line,
 * and write the untrimmed line back with CR LF. The removal must be given the same move line that
 * was added, without blanks at its ends.
 */
#include "core/wininit.h"

#include <cstddef>
#include <vector>

#include "core/text.h"

namespace qz {
namespace {

bool IsBlankOrControl(char c) {
  // The cast keeps bytes from 128 up, as in ANSI names, from turning negative where char is signed
  // and being trimmed as controls.
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view line) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && IsBlankOrControl(line[begin])) {
    ++begin;
  }
  while (end > begin && IsBlankOrControl(line[end - 1])) {
    --end;
  }
  return line.substr(begin, end - begin);
}

// Text-file lines: CR LF, LF and a lone CR each end a line; a last line
// without an end still counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one end: without this skip "a\r\nb" would give an empty line between a and
      // b.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

}  // namespace

std::string WininitMoveLine(std::string_view newName, std::string_view oldName) {
  std::string line(newName.empty() ? std::string_view("NUL") : newName);
  line += '=';
  line += oldName;
  return line;
}

std::string AddWininitMove(const std::optional<std::string>& oldText, std::string_view moveLine) {
  const std::vector<std::string_view> lines =
      oldText ? SplitLines(*oldText) : std::vector<std::string_view>();
  std::string out;
  auto write = [&out](std::string_view line) {
    out += line;
    out += "\r\n";
  };
  bool inRename = false;
  std::size_t next = 0;
  for (; next < lines.size(); ++next) {
    const std::string_view trimmed = Trimmed(lines[next]);
    if (!trimmed.empty() && trimmed.front() == '[') {
      if (SameTextAsciiCase(trimmed, "[rename]")) {
        inRename = true;
      } else if (inRename) {
        break;  // the next section's header follows the move line
      }
    }
    write(lines[next]);
  }
  if (!inRename) {
    write("[rename]");
  }
  write(moveLine);
  // Resumes at the header that stopped the first loop, which is not written yet; does nothing when
  // that loop reached the end.
  for (; next < lines.size(); ++next) {
    write(lines[next]);
  }
  return out;
}

std::string RemoveWininitMove(std::string_view oldText, std::string_view moveLine) {
  std::string out;
  bool inRename = false;
  for (const std::string_view line : SplitLines(oldText)) {
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // A foreign header switches the flag off, so an equal line in another section stays.
      inRename = SameTextAsciiCase(trimmed, "[rename]");
    } else if (inRename && SameTextAsciiCase(trimmed, moveLine)) {
      continue;
    }
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace qz
