// The restart list of the Windows 95 family: WININIT.INI in the Windows
// directory, whose "[rename]" section holds one "new=old" line per file that
// WININIT.EXE moves (or, with the new name "NUL", deletes) at the next start.
// Only the text rewrite lives here; the file handling is in win/inst_func.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

// The move line: `newName` (or "NUL" when empty, which asks for deletion),
// "=", `oldName`.  Both are expected in their short (8.3) form: WININIT.EXE
// runs before long names are available.
std::string WininitMoveLine(std::string_view newName, std::string_view oldName);

// The new WININIT.INI text with `moveLine` added as the last line of the
// "[rename]" section: right before the header of the section that follows
// it, or at the end when it is the last section; a file without such a
// section (or no file at all: `oldText` empty) gets the section appended.
// Every other line passes unchanged and in order.  Lines of the old text may
// end in CR LF, LF or CR; the result ends every line with CR LF.
//
// A header is a line that starts with "[" once blanks and control
// characters are trimmed from both ends; it is the rename section when the
// trimmed line equals "[rename]" without regard to letter case.  (Comparing
// the trimmed line keeps a header written as "[rename] " from counting as a
// foreign section, which would start a second "[rename]" section.)
std::string AddWininitMove(const std::optional<std::string>& oldText, std::string_view moveLine);

// The WININIT.INI text without `moveLine`: every line of the "[rename]"
// section equal to it (blanks and control characters trimmed, letter case
// ignored) is dropped; every other line passes unchanged and in order, each
// ended with CR LF.  A rollback takes back the move it queued, so that
// nothing of the cancelled run happens at the next start.
std::string RemoveWininitMove(std::string_view oldText, std::string_view moveLine);

}  // namespace qz
