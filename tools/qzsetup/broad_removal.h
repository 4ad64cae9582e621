// Removals the builder refuses unless an item allows them: a registry item
// that would take a whole key tree from high up in the registry, or from a
// key where Windows and other programs keep their settings, and an INI item
// that would take a section of WIN.INI or SYSTEM.INI that Windows reads.
// Uninstall and rollback carry such a removal out on the user's system, so
// a slip of the packager's would cost the user far more than the product
// brought.  The lists are in docs/manifest.md.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::tool {

enum class TBroadKey {
  kNone,       // a key of the product's own
  kShallow,    // fewer than two levels below its root
  kSystemKey,  // a key of the list of system keys
};

// What removing the key `subKey` (UTF-8, as the manifest writes it) with all
// its subkeys below the root numbered `rootKey` would take.  Empty names and
// letter case do not count.  Below HKEY_USERS the first level is a user's
// root; Software\Classes of a user or of the machine counts as the classes
// root (HKEY_CLASSES_ROOT), and Software\Wow6432Node as Software.
TBroadKey BroadRegistryKey(std::uint32_t rootKey, std::string_view subKey);

// Whether `section` of the INI file `iniFile` (UTF-8; empty: WIN.INI) is a
// section of WIN.INI or SYSTEM.INI that Windows reads itself.  Files are
// known by their name, sections ignoring letter case and surrounding blanks.
bool WindowsIniSection(std::string_view iniFile, std::string_view section);

}  // namespace qz::tool
