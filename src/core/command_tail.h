// Where the arguments of a command line start.  Header-only and
// freestanding: the loader, which runs with no C runtime, passes its own
// arguments on by this rule, and CommandLineTailOf (core/text.h) is built on
// it.
#pragma once

namespace qz {

// The start of the tail of the command line [begin, end): the program name
// (the first word; double quotes keep blanks inside it) and the blanks
// behind it are passed over.  Only blanks are passed over; a tab starts the
// tail.  A NUL byte ends the line early, so the tail runs from the answer
// up to `end` or the first NUL.
inline const char* CommandLineTailStart(const char* begin, const char* end) {
  const char* pos = begin;
  bool inQuotes = false;
  for (; pos != end && *pos != '\0'; ++pos) {
    if (*pos == '"') {
      inQuotes = !inQuotes;
    } else if (*pos == ' ' && !inQuotes) {
      break;
    }
  }
  while (pos != end && *pos == ' ') {
    ++pos;
  }
  return pos;
}

}  // namespace qz
