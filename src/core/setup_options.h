// How setup's command line is taken apart: the rule that takes one
// parameter off a command line, and the options setup understands.
// Header-only and freestanding (no standard library beyond <cstddef>, no
// allocation): the loader of a single setup file, which runs with no C
// runtime, reads /S and /LOG= of its own command line by these rules before
// it passes the line on; ScanNextParam (core/text.h) and
// ParseSetupCommandLine (core/startup_rules.h) are built on them.
#pragma once

#include <cstddef>

namespace qz {

// Longest parameter ScanParam stores.
inline constexpr std::size_t kMaxParamLength = 4096;

// Takes one parameter off the command-line text [text, text + size) starting
// at `pos` (the text ends at its first zero byte): blanks, tabs and other
// bytes 1..32 separate parameters; double quotes enclose runs that may hold
// them and are never part of the parameter; an empty quoted pair standing
// alone is skipped.  Calls `add(c)` for every byte of the parameter,
// advances `pos` behind it and answers the number of bytes added, 0 when no
// parameter is left.
//
// A parameter is cut at kMaxParamLength bytes.  A plain run that is cut
// continues as the next parameter; the excess of a quoted run is dropped up
// to its closing quote, so a quoted run can never spill its blanks into
// following parameters.
template <typename Add>
std::size_t ScanParam(const char* text, std::size_t size, std::size_t& pos, Add add) {
  std::size_t end = 0;
  while (end < size && text[end] != '\0') {
    ++end;
  }
  if (pos > end) {
    pos = end;
  }
  const auto byteAt = [text, end](std::size_t i) {
    return i < end ? static_cast<unsigned char>(text[i]) : 0u;
  };
  for (;;) {
    while (pos < end && byteAt(pos) <= 32) {
      ++pos;
    }
    if (byteAt(pos) == '"' && byteAt(pos + 1) == '"') {
      pos += 2;
      continue;
    }
    break;
  }
  std::size_t length = 0;
  while (pos < end && byteAt(pos) > 32 && length < kMaxParamLength) {
    if (text[pos] != '"') {
      add(text[pos++]);
      ++length;
      continue;
    }
    ++pos;  // opening quote
    while (pos < end && text[pos] != '"') {
      // Bytes of a quoted run beyond the limit are dropped up to the closing
      // quote: they may hold blanks, and must not become parameters.
      if (length < kMaxParamLength) {
        add(text[pos]);
        ++length;
      }
      ++pos;
    }
    if (pos < end) {
      ++pos;  // closing quote
    }
  }
  return length;
}

// The options of setup's command line (behind the /SL arguments, when
// there are any).  Letter case is ignored in ASCII only: bytes of
// double-byte characters compare as they are.
enum class TSetupOption {
  kDir,        // /DIR=<directory>
  kGroup,      // /GROUP=<program group>
  kLog,        // /LOG=<file>
  kSilent,     // /S
  kNoRestart,  // /NORESTART
  kUnknown,    // anything else: ignored (and named in the run log)
};

struct TSetupOptionName {
  TSetupOption option;
  const char* name;
  bool takesValue;  // the name ends with '=' and the value follows it
};

inline constexpr TSetupOptionName kSetupOptionNames[] = {
    {TSetupOption::kDir, "/DIR=", true},
    {TSetupOption::kGroup, "/GROUP=", true},
    {TSetupOption::kLog, "/LOG=", true},
    {TSetupOption::kSilent, "/S", false},
    {TSetupOption::kNoRestart, "/NORESTART", false},
};

// Which option the parameter [param, param + length) is; `valueAt` is set to
// where its value starts (the length of the name; `length` for an option
// without a value or an unknown one).
inline TSetupOption ClassifySetupOption(const char* param, std::size_t length,
                                        std::size_t& valueAt) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  };
  for (const TSetupOptionName& entry : kSetupOptionNames) {
    std::size_t n = 0;
    while (entry.name[n] != '\0' && n < length && lower(param[n]) == lower(entry.name[n])) {
      ++n;
    }
    if (entry.name[n] == '\0' && (entry.takesValue || n == length)) {
      valueAt = entry.takesValue ? n : length;
      return entry.option;
    }
  }
  valueAt = length;
  return TSetupOption::kUnknown;
}

}  // namespace qz
