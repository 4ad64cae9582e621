// One entry of a run log (/LOG=).  Header-only and freestanding (no
// standard library beyond <cstddef>, no allocation): the loader of a single
// setup file, which runs with no C runtime, writes the entries of a failed
// start by this rule, and RunLogEntry (core/unattended.h) is built on it.
#pragma once

#include <cstddef>

namespace qz {

// A moment of the local clock, as the log shows it.
struct TLogTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Calls `add(c)` for every byte of the entry of the text [text, text +
// length) at `t`: "yyyy-mm-dd hh:mm:ss.mmm " and the text; every line break
// inside the text (CR LF, LF or CR) starts a new line indented by four
// blanks, empty lines are left out, and the entry ends with CR LF.
template <typename Add>
void AddLogEntry(const TLogTime& t, const char* text, std::size_t length, Add add) {
  const auto number = [&add](unsigned value, unsigned digits, char after) {
    unsigned scale = 1;
    for (unsigned i = 1; i < digits; ++i) {
      scale *= 10;
    }
    value %= scale * 10;
    for (; scale > 0; scale /= 10) {
      add(static_cast<char>('0' + value / scale % 10));
    }
    add(after);
  };
  number(t.year, 4, '-');
  number(t.month, 2, '-');
  number(t.day, 2, ' ');
  number(t.hour, 2, ':');
  number(t.minute, 2, ':');
  number(t.second, 2, '.');
  number(t.millisecond, 3, ' ');
  // A line break waits for the next byte of text: breaks at the end and
  // empty lines add nothing.
  bool breakDue = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      breakDue = true;
      continue;
    }
    if (breakDue) {
      for (const char* b = "\r\n    "; *b != '\0'; ++b) {
        add(*b);
      }
      breakDue = false;
    }
    add(c);
  }
  add('\r');
  add('\n');
}

}  // namespace qz
