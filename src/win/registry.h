// Registry values and keys, and INI files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qz {

// Reads a REG_SZ or REG_EXPAND_SZ value (the latter unexpanded).  Any other
// type, or a failed query, gives false and leaves `value` unchanged; a
// failed read of the data gives false and an empty `value`.
bool ReadRegString(HKEY key, const std::string& valueName, std::string& value);

// True when the value exists.
bool RegValuePresent(HKEY key, const std::string& valueName);

// The type and data of a value; nothing when it does not exist or cannot be
// read.
struct TRegValueData {
  DWORD type = 0;
  std::string data;
};
std::optional<TRegValueData> ReadRegValue(HKEY key, const std::string& valueName);

// Deletes `subKey` of `rootKey` with all its subkeys; true when the key
// itself was deleted.  A subkey that cannot be deleted is passed over and
// the others still go.
bool DeleteRegKeyTree(HKEY rootKey, const std::string& subKey);

// Writes Key=Value in Section of the INI file, or of WIN.INI when fileName
// is empty.  Never deletes: empty texts are written as empty texts.
bool StoreProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& fileName);

// The value of Key in Section of the INI file, or of WIN.INI when fileName is
// empty; nothing when the section holds no such key (letter case ignored,
// as the system does).
std::optional<std::string> ReadProfileEntry(const std::string& section, const std::string& key,
                                            const std::string& fileName);

}  // namespace qz
