/*
 * Decides whether removing a registry key or an INI section would reach settings that Windows or
 * many programs share. A registry path is split into names, which are rewritten until they stand
 * relative to either a settings root or the classes root; then their number is tested, and after
 * that the list belonging to that root. An INI section is checked by the file's last path
 * component and one list of section names. Both checks work on the given text alone: nothing here
 * reads a registry or a file, and no state is kept between calls.
 */
#include "broad_removal.h"

#include <string>
#include <vector>

namespace qz::tool {
namespace {

// The values of the predefined HKEY_ handles, written out because no Windows header is included
// here.
constexpr std::uint32_t kClassesRoot = 0x80000000u;
constexpr std::uint32_t kCurrentUser = 0x80000001u;
constexpr std::uint32_t kLocalMachine = 0x80000002u;
constexpr std::uint32_t kUsers = 0x80000003u;

// Keys below HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or a user of HKEY_USERS
// that hold the settings of Windows and of many programs.
constexpr const char* kSettingsKeys[] = {
    "Software\\Microsoft",
    "Software\\Microsoft\\Windows",
    "Software\\Microsoft\\Windows\\CurrentVersion",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\Microsoft\\Windows NT",
    "Software\\Microsoft\\Windows NT\\CurrentVersion",
    "Software\\Policies",
    "System\\CurrentControlSet",
    "System\\CurrentControlSet\\Control",
    "System\\CurrentControlSet\\Services",
    "Control Panel\\Desktop",
    "Control Panel\\International",
};

// Keys of the classes root that every file or folder of the shell uses.
constexpr const char* kClassesKeys[] = {
    "*\\shell",           "*\\shellex",    "Directory\\shell",
    "Directory\\shellex", "Folder\\shell", "Folder\\shellex",
};

// Sections of WIN.INI and SYSTEM.INI that Windows reads.
constexpr const char* kWindowsSections[] = {
    // WIN.INI
    "windows", "desktop", "intl", "fonts", "FontSubstitutes", "devices", "PrinterPorts", "ports",
    "extensions", "colors", "sounds", "mci extensions", "Compatibility", "embedding",
    // SYSTEM.INI
    "boot", "boot.description", "386Enh", "drivers", "drivers32", "mci", "mci32", "keyboard",
    "NonWindowsApp", "standard"};

// Done by hand rather than with std::tolower, which depends on the locale and is undefined for
// negative char values.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Letter case of A..Z does not count; every other byte (UTF-8) compares
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

// The names of a key path, empty ones left out.
std::vector<std::string_view> Names(std::string_view path) {
  // The names are views into the text of `path`, which must outlive them.
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // The last round has end == path.size(), so start passes the size and the loop ends; an empty
  // path takes one round and yields no names.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      names.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

// The whole path must match, so Software\Microsoft\Foo does not match the entry
// Software\Microsoft.
bool SameNames(const std::vector<std::string_view>& names, std::string_view path) {
  const std::vector<std::string_view> listed = Names(path);
  if (names.size() != listed.size()) {
    return false;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!SameName(names[i], listed[i])) {
      return false;
    }
  }
  return true;
}

bool StartsWith(const std::vector<std::string_view>& names, std::string_view first,
                std::string_view second) {
  return names.size() >= 2 && SameName(names[0], first) && SameName(names[1], second);
}

template <std::size_t N>
bool Listed(const std::vector<std::string_view>& names, const char* const (&list)[N]) {
  for (const char* path : list) {
    if (SameNames(names, path)) {
      return true;
    }
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

TBroadKey BroadRegistryKey(std::uint32_t rootKey, std::string_view subKey) {
  std::vector<std::string_view> names = Names(subKey);
  enum class TView { kClasses, kSettings, kOther } view = TView::kOther;
  if (rootKey == kClassesRoot) {
    view = TView::kClasses;
  } else if (rootKey == kCurrentUser || rootKey == kLocalMachine) {
    view = TView::kSettings;
  } else if (rootKey == kUsers) {
    // HKEY_USERS itself; the test must also come before front() and erase(), which need a name.
    if (names.empty()) {
      return TBroadKey::kShallow;
    }
    // Each user's root: its settings, or its classes ("SID_Classes").
    constexpr std::string_view kClassesSuffix = "_Classes";
    const std::string_view user = names.front();
    view = user.size() > kClassesSuffix.size() &&
                   SameName(user.substr(user.size() - kClassesSuffix.size()), kClassesSuffix)
               ? TView::kClasses
               : TView::kSettings;
    // Without the user's name, the rest lines up with the lists as it does below
    // HKEY_CURRENT_USER.
    names.erase(names.begin());
  }
  if (view == TView::kSettings) {
    // This step comes before the one for Classes, so that Software\Wow6432Node\Classes\X becomes
    // Software\Classes\X and then just X below the classes root.
    if (StartsWith(names, "Software", "Wow6432Node")) {
      names.erase(names.begin() + 1);  // the 32-bit programs' Software
    }
    if (StartsWith(names, "Software", "Classes")) {
      names.erase(names.begin(), names.begin() + 2);
      view = TView::kClasses;
    }
  }
  // Counts the names left after the rewriting: Software\Classes\.txt of the machine is down to one
  // and is shallow, while Software\Acme keeps two and passes. For a root not named above, this is
  // the only test.
  if (names.size() < 2) {
    return TBroadKey::kShallow;
  }
  if ((view == TView::kSettings && Listed(names, kSettingsKeys)) ||
      (view == TView::kClasses && Listed(names, kClassesKeys))) {
    return TBroadKey::kSystemKey;
  }
  return TBroadKey::kNone;
}

bool WindowsIniSection(std::string_view iniFile, std::string_view section) {
  const std::size_t slash = iniFile.rfind('\\');
  const std::string_view name =
      slash == std::string_view::npos ? iniFile : iniFile.substr(slash + 1);
  // An empty file name skips this test, since it stands for WIN.INI.
  if (!iniFile.empty() && !SameName(name, "WIN.INI") && !SameName(name, "SYSTEM.INI")) {
    return false;
  }
  // A section of nothing but blanks becomes empty and matches no entry.
  section = Trimmed(section);
  for (const char* listed : kWindowsSections) {
    if (SameName(section, listed)) {
      return true;
    }
  }
  return false;
}

}  // namespace qz::tool
