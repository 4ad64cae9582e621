/*
 * Works on byte strings for paths, command lines and hexadecimal text, with no state but one
 * constant lead-byte table. Path functions come in two kinds: those that take a TLeadBytes walk
 * forward and keep double-byte characters whole, the others look at single bytes. The command-line
 * functions build on each other: CommandLineTailOf drops the program name, ScanNextParam takes one
 * parameter and moves the caller's position, and CountParams and ParamAt repeat it until the first
 * empty result.
 */
#include "core/text.h"

#include "core/command_tail.h"

namespace qz {
namespace {

constexpr char kBackslash = '\\';

}  // namespace

std::string EnsureTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != kBackslash) {
    result.push_back(kBackslash);
  }
  return result;
}

std::string StripTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() == kBackslash) {
    result.pop_back();
  }
  return result;
}

std::string StripTrailingBackslashKeepRoot(std::string_view path) {
  std::string result(path);
  const std::size_t n = result.size();
  // The test for a colon keeps "C:\", and the length test keeps a lone "\". Only one backslash
  // goes, so "A\\" becomes "A\".
  if (n >= 2 && result[n - 1] == kBackslash && result[n - 2] != ':') {
    result.pop_back();
  }
  return result;
}

bool SameTextAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

const TLeadBytes& GbkLeadBytes() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const TLeadBytes gbk{{0x81, 0xFE}};
  return gbk;
}

// `from` must be the start of a character; from the middle of one, its second byte would be read
// as a character of its own.
std::size_t FindBackslash(std::string_view text, std::size_t from, const TLeadBytes& lead) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      return i;
    }
    // Passes over the second byte together with the loop's own step: in the bytes 81 5C 5C the
    // result is 2, not 1. A lead byte at the very end just ends the loop.
    if (lead.IsLead(c)) {
      ++i;
    }
  }
  return std::string_view::npos;
}

std::size_t DirectoryPartLength(std::string_view path, const TLeadBytes& lead) {
  std::size_t length = 0;
  // Goes forward and remembers the last separator, since a search from the end could not tell a
  // second byte from a backslash. "C:\a\b.txt" sets length to 2, 3 and finally 5.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '\\' || c == ':') {
      length = i + 1;
    } else if (lead.IsLead(c)) {
      ++i;
    }
  }
  return length;
}

std::string DirectoryPartOf(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

// The result is a view into the caller's text, which must outlive it. The unsigned casts keep
// bytes from 0x80 up from counting as blanks where char is signed.
std::string_view TrimText(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) {
    ++first;
  }
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) {
    --last;
  }
  return text.substr(first, last - first);
}

std::string QuoteIfSpaced(std::string_view text) {
  const std::string_view trimmed = TrimText(text);
  // The size test stops a single quote character from counting as both the opening and the closing
  // one.
  const bool quoted = trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"';
  if (trimmed.find(' ') != std::string_view::npos && !quoted) {
    std::string result;
    result.reserve(trimmed.size() + 2);
    result.push_back('"');
    result.append(trimmed);
    result.push_back('"');
    return result;
  }
  return std::string(trimmed);
}

void ReplaceEvery(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position, so with an empty `to` the loop would never move
  // on.
  if (from.empty()) {
    return;
  }
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Stepping over the inserted text is what ends the loop when `to` contains `from`, as in
    // replacing "a" by "aa".
    pos += to.size();
  }
}

bool FitLength(std::string& text, std::size_t newLength) {
  // Must be taken before the resize. With a buffer of 260, a returned 12 cuts the text and gives
  // true; 300 grows it and gives false, so the caller can ask again with enough room.
  const bool shorter = newLength < text.size();
  text.resize(newLength, '\0');
  return shorter;
}

std::string ScanNextParam(std::string_view text, std::size_t& pos) {
  std::string param;
  ScanParam(text.data(), text.size(), pos, [&param](char c) { param.push_back(c); });
  return param;
}

std::string CommandLineTailOf(std::string_view commandLine) {
  const char* const end = commandLine.data() + commandLine.size();
  const char* const start = CommandLineTailStart(commandLine.data(), end);
  const std::string_view tail(start, static_cast<std::size_t>(end - start));
  // The text ends at its first zero byte, if it has one; without one, substr takes everything.
  return std::string(tail.substr(0, tail.find('\0')));
}

int CountParams(std::string_view tail) {
  int count = 0;
  std::size_t pos = 0;
  while (!ScanNextParam(tail, pos).empty()) {
    ++count;
  }
  return count;
}

// Scans from the start on each call and stops at the first empty parameter, so an index above
// CountParams gives an empty text, as does an index below 1.
std::string ParamAt(std::string_view tail, int index) {
  std::size_t pos = 0;
  std::string param;
  for (int i = 1; i <= index; ++i) {
    param = ScanNextParam(tail, pos);
    if (param.empty()) {
      break;
    }
  }
  return param;
}

std::string HexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast a byte from 0x80 up could give a negative index into kDigits.
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

std::optional<std::string> BytesFromHexText(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    // One bad digit voids the whole text, so no partly decoded bytes are returned. "4a" gives 4 *
    // 16 + 10 = 74; an empty text is valid and gives empty bytes.
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace qz
