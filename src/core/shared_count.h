// The shared-use counts of files under HKLM SharedDLLs: one value per file,
// named by its full path, holding the number of installations that use the
// file.  Other installers store the count as REG_DWORD, as REG_BINARY of 1
// to 4 bytes (little-endian) or as REG_SZ decimal text; a count is always
// written back in the type it was found in.  Only the arithmetic lives here;
// the registry access is in win/inst_func.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Registry value types, with the numbers of the Win32 API.
enum TCountStore : std::uint32_t {
  csString = 1,  // REG_SZ
  csBinary = 3,  // REG_BINARY
  csDword = 4,   // REG_DWORD
};

struct TSharedCount {
  std::int64_t Count = 0;
  TCountStore Store = csDword;
  bool operator==(const TSharedCount& o) const { return Count == o.Count && Store == o.Store; }
};

// Reads a stored value of registry type `type` whose data are `data` (for
// REG_SZ the text without its terminating zero).  Nothing when the value is
// not a count: another type, a REG_BINARY or REG_DWORD of 0 or more than 4
// bytes, a text that is not a decimal integer of 32 bits (an optional sign,
// then digits only).  REG_DWORD and REG_BINARY are unsigned and read
// little-endian (a short REG_DWORD fills the low bytes); a text may be
// negative.
std::optional<TSharedCount> ParseSharedCount(std::uint32_t type, std::string_view data);

// The count after one more installation: an unreadable value counts 0 and is
// written back as REG_DWORD; a negative count counts 0; a count of 0 for a
// file that was already there counts 1 (the earlier, uncounted installation);
// then one is added.  The result stays within 32 bits (it stops at the
// largest value of the store instead of wrapping around to a small count).
TSharedCount RaisedSharedCount(const std::optional<TSharedCount>& stored, bool alreadyExisted);

// The count after one installation less.  An unreadable value counts as two
// users (so the file is kept) and is written back as REG_DWORD.  A stored
// count of 0 (this program never writes one) is taken as the last user going
// away: the result is 0 rather than a wrap-around to 4294967295, which would
// pin the file on the system for good.  A negative text count is lowered
// like any other (it stops at the smallest 32-bit value): it never reaches 0,
// so the file is kept, which is never a loss.
TSharedCount LoweredSharedCount(const std::optional<TSharedCount>& stored);

// The bytes to store for `count`: REG_SZ as decimal text with its
// terminating zero, REG_BINARY and REG_DWORD as 4 little-endian bytes (a
// shorter REG_BINARY value is rewritten with 4 bytes).
std::string SharedCountData(const TSharedCount& count);

}  // namespace qz
