#include "win/registry.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "win/handles.h"
#include "win/system_calls.h"
#include "win/windows_version.h"

namespace qz {

bool ReadRegString(HKEY key, const std::string& valueName, std::string& value) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  if (size < 2) {
    value.clear();
    return true;
  }
  // The stored terminating zero is not part of the text; the buffer keeps
  // room for it.
  std::vector<char> data(size + 1, '\0');
  DWORD readSize = size;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(data.data()), &readSize) != ERROR_SUCCESS) {
    value.clear();
    return false;
  }
  // The value may have changed between the two calls: never read past what
  // was written, and stop at the first zero byte as a text does.
  if (readSize > size) {
    readSize = size;
  }
  std::string text(data.data(), readSize);
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    text.resize(zero);
  }
  value = text;
  return true;
}

bool RegValuePresent(HKEY key, const std::string& valueName) {
  return RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

bool DeleteRegKeyTree(HKEY rootKey, const std::string& subKey) {
  // Windows 95 and 98: RegDeleteKey removes the subkeys by itself.  NT
  // refuses to delete a key that has subkeys, so they go first.
  if (RunningOnNT()) {
    RegKey key;
    if (RegOpenKeyExA(rootKey, subKey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE,
                      key.Receive()) != ERROR_SUCCESS) {
      return false;
    }
    DWORD maxNameLength = 0;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, &maxNameLength, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      // The longest name comes in characters; in the ANSI code page a
      // character of a double-byte name (GBK) takes two bytes.
      std::vector<char> name(2 * static_cast<std::size_t>(maxNameLength) + 2);
      DWORD index = 0;
      for (;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key.Get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
          break;
        }
        // A deleted subkey's place is taken by the next one; one that could
        // not be deleted is passed over.
        if (!DeleteRegKeyTree(key.Get(), std::string(name.data(), nameLength))) {
          ++index;
        }
      }
    }
    key.Close();
  }
  return SysRegDeleteKey(rootKey, subKey) == ERROR_SUCCESS;
}

bool StoreProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& fileName) {
  return SysWriteProfileString(section.c_str(), key.c_str(), value.c_str(), fileName) != FALSE;
}

namespace {

// A profile text read into a buffer that grows until the text fits: the
// call fills `size` - 1 bytes (a list `size` - 2) when the text was cut.
std::string ReadProfileText(const char* section, const char* key, const std::string& fileName) {
  for (DWORD size = 1024;; size *= 2) {
    std::string text(size, '\0');
    const DWORD n = fileName.empty() ? GetProfileStringA(section, key, "", text.data(), size)
                                     : GetPrivateProfileStringA(section, key, "", text.data(), size,
                                                                fileName.c_str());
    if (n + 2 < size || size >= 0x100000) {
      text.resize(n);
      return text;
    }
  }
}

}  // namespace

std::optional<std::string> ReadProfileEntry(const std::string& section, const std::string& key,
                                            const std::string& fileName) {
  // The key names, each ended by a zero byte: an entry with an empty value
  // reads like a missing one otherwise.
  const std::string names = ReadProfileText(section.c_str(), nullptr, fileName);
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find('\0', start), names.size());
    if (SameTextAsciiCase(std::string_view(names).substr(start, end - start), key)) {
      return ReadProfileText(section.c_str(), key.c_str(), fileName);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<TRegValueData> ReadRegValue(HKEY key, const std::string& valueName) {
  TRegValueData value;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &value.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  if (size > 0 &&
      RegQueryValueExA(key, valueName.c_str(), nullptr, &value.type,
                       reinterpret_cast<BYTE*>(value.data.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  return value;
}

}  // namespace qz
