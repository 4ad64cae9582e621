// The keys and sections whose removal the builder refuses unless an item
// allows it.
#include "qzsetup/broad_removal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qz::tool {
namespace {

// The numbers Windows gives its predefined registry roots, spelled out because no Windows header
// is included here. The gap at 0x80000004 is the root of the performance data.
constexpr std::uint32_t HKCR = 0x80000000u;
constexpr std::uint32_t HKCU = 0x80000001u;
constexpr std::uint32_t HKLM = 0x80000002u;
constexpr std::uint32_t HKU = 0x80000003u;
constexpr std::uint32_t HKCC = 0x80000005u;

// The verdict depends on where a path leads once its aliases are resolved, then on its depth.
// Software\Wow6432Node\Classes\.txt becomes Software\Classes\.txt and then .txt under the classes
// root: one level, so shallow. Depth alone is not enough: Directory\shell in the classes root is
// two levels deep and still a system key, while a product's own name right below Run or Uninstall
// gives kNone.
TEST(BroadRemovalTest, RegistryKeys) {
  constexpr TBroadKey none = TBroadKey::kNone;
  constexpr TBroadKey shallow = TBroadKey::kShallow;
  constexpr TBroadKey system = TBroadKey::kSystemKey;
  const struct {
    std::uint32_t root;
    const char* subKey;
    TBroadKey expected;
  } cases[] = {
      // Fewer than two levels below the root.
      {HKLM, "", shallow},
      {HKCU, "Software", shallow},
      {HKLM, "SYSTEM", shallow},
      {HKLM, "Software\\", shallow},  // empty names do not count
      {HKLM, "\\Software\\\\", shallow},
      {HKCR, "CLSID", shallow},
      {HKCR, ".txt", shallow},
      {HKCC, "Software", shallow},
      {0x12345678u, "Anything", shallow},
      // The system's keys, in any letter case.
      {HKCU, "Software\\Microsoft", system},
      {HKLM, "software\\microsoft\\windows", system},
      {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion", system},
      {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", system},
      {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", system},
      {HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion", system},
      {HKLM, "System\\CurrentControlSet\\Services", system},
      {HKCU, "Control Panel\\Desktop", system},
      {HKCR, "*\\shellex", system},
      // A user of HKEY_USERS is a root of its own.
      {HKU, "", shallow},
      {HKU, ".DEFAULT", shallow},
      {HKU, ".DEFAULT\\Software", shallow},
      {HKU, "S-1-5-21-1-2-3-1000\\Software\\Microsoft", system},
      {HKU, "S-1-5-21-1-2-3-1000_Classes\\CLSID", shallow},
      {HKU, ".DEFAULT\\Software\\Company", none},
      // Software\Classes is the classes root, Wow6432Node the 32-bit Software.
      {HKLM, "Software\\Classes", shallow},
      {HKLM, "Software\\Classes\\CLSID", shallow},
      {HKCU, "Software\\Classes\\Directory\\shell", system},
      {HKLM, "Software\\Wow6432Node", shallow},
      {HKLM, "Software\\Wow6432Node\\Microsoft\\Windows", system},
      {HKLM, "Software\\Wow6432Node\\Classes\\.txt", shallow},
      // The product's own keys.
      {HKLM, "Software\\Company", none},
      {HKCU, "Software\\Company\\Product", none},
      {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Product", none},
      {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\X", none},
      {HKCR, "CLSID\\{00021401-0000-0000-C000-000000000046}", none},
      {HKCR, "Product.Document", shallow},  // a file type's key needs the item's leave
      {HKCR, "Product.Document\\shell", none},
      {HKLM, "Software\\Classes\\CLSID\\{1}", none},
      {HKLM, "Software\\Wow6432Node\\Company", none},
      {HKLM, "Software\\{group}", none},
      {HKCU, u8"Software\\示例", none},
  };
  for (const auto& c : cases) {
    // The root prints in decimal: a failing HKLM row shows 2147483650.
    SCOPED_TRACE(std::to_string(c.root) + " " + c.subKey);
    EXPECT_EQ(BroadRegistryKey(c.root, c.subKey), c.expected);
  }
}

// Both parts must match: the file must be one of the two that Windows reads, and the section one
// of its own. Letter case and blanks around the section name do not matter, but the whole name
// does: windows2 is no match, nor is WIN.INI.BAK as a file. A bare SYSTEM.INI counts like the one
// in {win}.
TEST(BroadRemovalTest, WindowsIniSections) {
  const struct {
    const char* file;
    const char* section;
    bool windows;
  } cases[] = {
      {"", "windows", true},  // the Windows profile, WIN.INI
      {"", "Windows", true},
      {"", " intl ", true},
      {"", "fonts", true},
      {"{win}\\WIN.INI", "devices", true},
      {"{win}\\system.ini", "386Enh", true},
      {"SYSTEM.INI", "boot", true},
      {"{win}\\SYSTEM.INI", "drivers", true},
      {"{win}\\SYSTEM.INI", "mci", true},
      {"", "Product", false},
      {"", "windows2", false},
      {"{app}\\PRODUCT.INI", "windows", false},
      {"{win}\\WIN.INI.BAK", "boot", false},
  };
  for (const auto& c : cases) {
    // The brackets keep the blanks of a section such as " intl " visible when a row fails.
    SCOPED_TRACE(std::string(c.file) + " [" + c.section + "]");
    EXPECT_EQ(WindowsIniSection(c.file, c.section), c.windows);
  }
}

}  // namespace
}  // namespace qz::tool
