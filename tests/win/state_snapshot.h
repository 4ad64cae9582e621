// What an installation can touch, taken as a snapshot in the test process:
// the files and directories below chosen roots (sizes, content hashes,
// attributes, file times), chosen registry keys with their values, and the
// test Program Manager's groups.  Two snapshots compare into readable lines
// ("added", "removed", "changed"), and a list of named differences says
// which of them a scenario accepts, of which kind, and why.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install_test_support.h"
#include "win/handles.h"

namespace qz {
namespace test {

// The snapshot: one entry per thing, keyed by kind and name ("file C:\a",
// "key HKCU\Software\X", "value HKCU\Software\X|Name", "progman").
using TStateSnapshot = std::map<std::string, std::string>;

// What a snapshot covers.
struct TSnapshotScope {
  std::vector<std::string> dirs;  // each directory with everything below it
  struct Key {
    HKEY root;
    std::string rootName;     // "HKCU", "HKLM"
    std::string path;         // the key with its subkeys
    std::string valuePrefix;  // only values whose names start with this
  };
  std::vector<Key> keys;
  std::function<std::string()> progman;  // the Program Manager's groups, or empty
};

inline std::string Number(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

inline std::uint64_t FileTimeValue(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The size, a hash of the contents (FNV-1a), the attributes and the write
// and creation times.  A file held without sharing by someone shows as
// "unreadable" instead of its hash.  A directory shows its attributes only:
// its write time follows every change of its contents, which no rollback
// can take back.
inline std::string DescribeFile(const std::string& path, const WIN32_FIND_DATAA& data) {
  std::string hash = "unreadable";
  FileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      for (DWORD i = 0; i < got; ++i) {
        h = (h ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ull;
      }
    }
    hash = Number(h);
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return "size=" + std::to_string(size) + " fnv=" + hash +
         " attrs=" + Number(data.dwFileAttributes) +
         " written=" + Number(FileTimeValue(data.ftLastWriteTime)) +
         " created=" + Number(FileTimeValue(data.ftCreationTime));
}

inline void SnapshotTree(const std::string& dir, TStateSnapshot& out) {
  WIN32_FIND_DATAA data;
  FindHandle search(FindFirstFileA((dir + "\\*").c_str(), &data));
  if (!search) {
    return;
  }
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    const std::string path = dir + "\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out["dir " + path] = "attrs=" + Number(data.dwFileAttributes);
      SnapshotTree(path, out);
    } else {
      out["file " + path] = DescribeFile(path, data);
    }
  } while (FindNextFileA(search.Get(), &data));
}

inline void SnapshotKey(const TSnapshotScope::Key& scope, const std::string& path,
                        TStateSnapshot& out) {
  RegKey key;
  if (RegOpenKeyExA(scope.root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
    return;
  }
  const std::string name = scope.rootName + "\\" + path;
  if (scope.valuePrefix.empty()) {
    out["key " + name] = "";
  }
  for (const EnumeratedValue& v : KeyValues(key.Get())) {
    if (v.name.compare(0, scope.valuePrefix.size(), scope.valuePrefix) == 0) {
      out["value " + name + "|" + (v.name.empty() ? "(default)" : v.name)] =
          std::to_string(v.type) + ":" + Hex(v.data);
    }
  }
  for (const std::string& sub : SubKeyNames(key.Get())) {
    SnapshotKey(scope, path + "\\" + sub, out);
  }
}

inline TStateSnapshot TakeSnapshot(const TSnapshotScope& scope) {
  TStateSnapshot out;
  for (const std::string& dir : scope.dirs) {
    SnapshotTree(dir, out);
  }
  for (const TSnapshotScope::Key& key : scope.keys) {
    SnapshotKey(key, key.path, out);
  }
  if (scope.progman) {
    out["progman"] = scope.progman();
  }
  return out;
}

// A value on one line: line breaks show as "\n".
inline std::string OneLine(const std::string& value) {
  std::string out;
  for (const char c : value) {
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

// Each difference from `before` to `after` as one line.
inline std::vector<std::string> SnapshotDifferences(const TStateSnapshot& before,
                                                    const TStateSnapshot& after) {
  std::vector<std::string> lines;
  for (const auto& [name, was] : before) {
    const auto now = after.find(name);
    if (now == after.end()) {
      lines.push_back("removed " + name + " (" + OneLine(was) + ")");
    } else if (now->second != was) {
      lines.push_back("changed " + name + ": " + OneLine(was) + " -> " + OneLine(now->second));
    }
  }
  for (const auto& [name, is] : after) {
    if (before.find(name) == before.end()) {
      lines.push_back("added " + name + " (" + OneLine(is) + ")");
    }
  }
  return lines;
}

// The kinds of difference, as the lines of SnapshotDifferences begin.
enum class TDifferenceKind { kAdded, kRemoved, kChanged };

inline const char* KindWord(TDifferenceKind kind) {
  switch (kind) {
    case TDifferenceKind::kAdded:
      return "added";
    case TDifferenceKind::kRemoved:
      return "removed";
    case TDifferenceKind::kChanged:
      return "changed";
  }
  return "";
}

// A difference a scenario accepts: its kind, the entry's name, and why.  It
// accepts that kind only: an entry that is to stay with new contents
// ("changed") must not be accepted when it is gone ("removed").
struct TNamedDifference {
  TDifferenceKind kind;
  std::string entry;  // as in the snapshot, such as "dir C:\app\keep"
  std::string reason;
};

// The differences that no named difference accepts, as a readable report
// (empty when there are none).  A named entry also accepts the entries
// below it ("ini F" accepts "ini F|[S]K").
inline std::string UnexplainedDifferences(const TStateSnapshot& before, const TStateSnapshot& after,
                                          const std::vector<TNamedDifference>& named) {
  std::string report;
  for (const std::string& line : SnapshotDifferences(before, after)) {
    const bool accepted = std::any_of(named.begin(), named.end(), [&line](const auto& n) {
      const std::string kind = KindWord(n.kind);
      if (line.compare(0, kind.size() + 1, kind + " ") != 0) {
        return false;
      }
      const std::string rest = line.substr(kind.size() + 1);
      const std::size_t end = n.entry.size();
      return rest.compare(0, end, n.entry) == 0 &&
             (rest.size() == end || rest[end] == ' ' || rest[end] == ':' || rest[end] == '|');
    });
    if (!accepted) {
      report += "  " + line + "\n";
    }
  }
  return report;
}

}  // namespace test
}  // namespace qz
