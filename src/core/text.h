// Text and path rules that need no system call.
//
// Texts are byte strings in the ANSI code page.  Every test on "the last
// character" of a path looks at its last byte: a trailing byte of a
// double-byte character may equal the backslash (0x5C), and that is taken as
// a backslash, as the rest of the program does.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/setup_options.h"

namespace qz {

// The lead bytes of a code page: the bytes that begin a character of two
// bytes, whose second byte may equal any ASCII character, the backslash
// included.  A single-byte code page (1252, ...) has none.  The system's
// code page is asked by the Win32 layer (win/lead_bytes.h).
class TLeadBytes {
 public:
  struct TRange {
    unsigned char first;
    unsigned char last;
  };
  TLeadBytes() = default;
  TLeadBytes(std::initializer_list<TRange> ranges) {
    for (const TRange& range : ranges) {
      Add(range);
    }
  }
  void Add(TRange range) {
    for (unsigned c = range.first; c <= range.last; ++c) {
      lead_[c] = true;
    }
  }
  bool IsLead(unsigned char c) const { return lead_[c]; }

 private:
  std::array<bool, 256> lead_{};
};

// Those of code page 936 (GBK, 0x81..0xFE), the code page of the setup's
// own texts and of everything the builder writes.
const TLeadBytes& GbkLeadBytes();

// Offset of the first backslash of `text` at or after `from`, double-byte
// characters kept whole; npos when there is none.
std::size_t FindBackslash(std::string_view text, std::size_t from, const TLeadBytes& lead);

// Length of the directory part of `path` with its final backslash or colon,
// double-byte characters kept whole (a trailing byte equal to 0x5C is not a
// backslash here); 0 when there is none.
std::size_t DirectoryPartLength(std::string_view path, const TLeadBytes& lead);

// Path with a backslash appended when it is not empty and does not end in
// one.  "" stays "", "C:" gives "C:\".
std::string EnsureTrailingBackslash(std::string_view path);

// Path without one trailing backslash: "C:\" gives "C:", "A\\" gives "A\".
std::string StripTrailingBackslash(std::string_view path);

// Like StripTrailingBackslash, but a root ("C:\", a lone "\") is kept.
std::string StripTrailingBackslashKeepRoot(std::string_view path);

// True when `a` and `b` are equal but for the letter case of the bytes
// A..Z; every other byte compares exactly.
bool SameTextAsciiCase(std::string_view a, std::string_view b);

// The text without leading and trailing blanks and control characters
// (bytes 0..32).
std::string_view TrimText(std::string_view text);

// The directory part of `path`: everything up to and including its last
// backslash or colon; empty when it has neither.
std::string DirectoryPartOf(std::string_view path);

// Trims bytes 0..32 from both ends; a trimmed text that contains a blank and
// is not already enclosed in double quotes comes back quoted.
std::string QuoteIfSpaced(std::string_view text);

// Replaces every occurrence of `from` by `to`, left to right; the inserted
// text is never searched again.  An empty `from` changes nothing.
void ReplaceEvery(std::string& text, std::string_view from, std::string_view to);

// Sets the length of `text` to `newLength` (new bytes are zero) and returns
// whether the new length is smaller than the old one.  Used by the
// grown-buffer pattern: a returned size below the buffer size is the length
// written, anything else is the size needed.
bool FitLength(std::string& text, std::size_t newLength);

// Takes one parameter off a command-line text starting at `pos` (a byte
// offset into `text`; the text ends at its end or at its first zero byte)
// by the rule of ScanParam (core/setup_options.h).  Returns the parameter,
// empty when none is left, and advances `pos` behind it.
std::string ScanNextParam(std::string_view text, std::size_t& pos);

// The command line without the program name: the first word (double quotes
// keep blanks inside it) and the blanks behind it are passed over.
std::string CommandLineTailOf(std::string_view commandLine);

// Number of parameters ScanNextParam finds in `tail` before the first empty
// one.
int CountParams(std::string_view tail);

// The index-th parameter of `tail` (1-based); empty when there are fewer.
std::string ParamAt(std::string_view tail, int index);

// Bytes as a text of two upper-case hexadecimal digits each.
std::string HexText(std::string_view bytes);

// The bytes of a text of two hexadecimal digits each (either case); nothing
// when its length is odd or it holds any other character.
std::optional<std::string> BytesFromHexText(std::string_view hex);

}  // namespace qz
