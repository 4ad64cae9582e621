// Root keys as the setup information and the undo log store them: the
// 32-bit value of a predefined handle (HKEY_CLASSES_ROOT 0x80000000 ...).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace qz {

// The predefined handle stored as `value`, or nullptr when `value` names
// none.  On 64-bit Windows the predefined handles are the 32-bit values
// sign-extended, so a plain zero-extending cast would give a handle the
// system does not know.  Any other value is refused instead of being used
// as a handle: it could be one of this process's own open keys.
inline HKEY RootKeyFromValue(std::uint32_t value) {
  if (value < 0x80000000u || value > 0x80000006u) {
    return nullptr;
  }
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<std::int32_t>(value)));
}

// The 32-bit value stored for a predefined handle.
inline std::uint32_t RootKeyValue(HKEY root) {
  return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(root));
}

// True when `subKey` names the root itself (empty, or only backslashes):
// such a path must never reach a tree deletion, which would empty the
// whole root.
inline bool IsRootSubKey(std::string_view subKey) {
  return subKey.find_first_not_of('\\') == std::string_view::npos;
}

}  // namespace qz
