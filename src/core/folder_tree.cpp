/*
 * Takes directory paths apart and puts them together as plain text, without touching the disk.
 * AncestorItems turns a directory into list entries, and FolderItemPath goes the other way, from
 * an entry's index back to a full path; both rest on DrivePartOf for the root, so the two must
 * agree on what the first entry covers. The scans run from the front, because only there is it
 * known which bytes begin a character.
 */
#include "core/folder_tree.h"

#include "core/text.h"

namespace qz {
namespace {

bool EndsWithBackslash(const std::string& text, const TLeadBytes& lead) {
  // The last character, double-byte aware.
  bool last = false;
  // Looking at the final byte alone would not do, as it may be the second half of a double-byte
  // character. Empty text answers false.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    last = c == '\\';
    if (lead.IsLead(c) && i + 1 < text.size()) {
      ++i;
    }
  }
  return last;
}

// Calls fn for single-byte characters only and keeps the length. A lead byte at the very end moves
// i past the end, which just ends the loop.
template <typename Fn>
std::string MapAscii(const std::string& text, const TLeadBytes& lead, Fn fn) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (lead.IsLead(c)) {
      ++i;
    } else {
      out[i] = static_cast<char>(fn(c));
    }
  }
  return out;
}

}  // namespace

std::string AsciiLower(const std::string& text, const TLeadBytes& lead) {
  return MapAscii(text, lead, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

std::string AsciiUpper(const std::string& text, const TLeadBytes& lead) {
  return MapAscii(text, lead, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

std::string DrivePartOf(const std::string& path, const TLeadBytes& lead) {
  if (path.size() >= 2 && path[1] == ':' && !lead.IsLead(static_cast<unsigned char>(path[0]))) {
    return path.substr(0, 2);
  }
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share: up to the backslash after the share name.
    const std::size_t server = FindBackslash(path, 2, lead);
    // "\\server" without a share counts as a drive part as a whole.
    if (server == std::string::npos) {
      return path;
    }
    const std::size_t share = FindBackslash(path, server + 1, lead);
    return share == std::string::npos ? path : path.substr(0, share);
  }
  return std::string();
}

std::string JoinPath(const std::string& dir, const std::string& name, const TLeadBytes& lead) {
  if (!dir.empty() && !EndsWithBackslash(dir, lead)) {
    return dir + "\\" + name;
  }
  return dir + name;
}

int PathDepth(const std::string& path, const TLeadBytes& lead) {
  std::string p = path;
  if (!EndsWithBackslash(p, lead)) {
    p += '\\';
  }
  // A UNC root closed by its backslash holds four of them, so starting at -3 makes
  // "\\server\share\" 1, the same as "C:\". The backslash added above makes "C:\A" and "C:\A\"
  // both 2.
  int depth = p.size() >= 2 && p[0] == '\\' && p[1] == '\\' ? -3 : 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      ++depth;
    } else if (lead.IsLead(c)) {
      ++i;
    }
  }
  return depth;
}

std::vector<FolderItem> AncestorItems(const std::string& shownDir, const TLeadBytes& lead) {
  std::vector<FolderItem> items;
  const std::string root = DrivePartOf(shownDir, lead) + "\\";
  std::string rest = shownDir;
  bool first = true;
  // True for UNC roots only: "C:\" has a colon at 1, and a relative path gives a root of one
  // character. The UNC root becomes one entry here, while a drive root is split off by the loop
  // below.
  if (root.size() >= 2 && root[1] == '\\') {
    rest = shownDir.size() > root.size() ? shownDir.substr(root.size()) : std::string();
    items.push_back({root, rest.empty() ? fkCurrent : fkOpen});
    first = false;
  }
  if (rest.empty()) {
    return items;
  }
  // Text ending in a backslash is not split, which keeps "C:\" whole as the current folder. A
  // longer directory must therefore come without a trailing backslash.
  if (!EndsWithBackslash(rest, lead)) {
    for (std::size_t slash = FindBackslash(rest, 0, lead); slash != std::string::npos;
         slash = FindBackslash(rest, 0, lead)) {
      std::string component = rest.substr(0, slash);
      // The split drops the backslash, but the root entry has to show it: "C:\A\B" gives "C:\",
      // "A" and then "B".
      if (first) {
        component += '\\';
        first = false;
      }
      rest.erase(0, slash + 1);
      items.push_back({component, fkOpen});
    }
  }
  items.push_back({rest, fkCurrent});
  return items;
}

std::string FolderItemPath(const std::string& shownDir, const std::vector<FolderItem>& items,
                           int index, const TLeadBytes& lead) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
    return std::string();
  }
  const std::string drive = DrivePartOf(shownDir, lead);
  if (index == 0) {
    return drive + "\\";
  }
  const FolderItem& item = items[static_cast<std::size_t>(index)];
  // Closed folders are the children of shownDir, so their text is joined to it.
  if (item.kind == fkClosed) {
    return JoinPath(shownDir, item.text, lead);
  }
  if (item.kind == fkCurrent) {
    return shownDir;
  }
  // An open ancestor ends before backslash number index + 1 of the tail. For "C:\A\B" and index 1
  // the tail is "\A\B", the second backslash is at 2, and the answer is "C:\A".
  const std::string tail = shownDir.substr(drive.size());
  int seen = 0;
  std::size_t i = 0;
  for (; i < tail.size(); ++i) {
    const auto c = static_cast<unsigned char>(tail[i]);
    if (c == '\\') {
      if (++seen == index + 1) {
        break;
      }
    } else if (lead.IsLead(c)) {
      ++i;
    }
  }
  return drive + tail.substr(0, i < tail.size() ? i : tail.size());
}

std::string FolderDisplayName(const std::string& name, bool preservesCase, bool caseSensitive,
                              const TLeadBytes& lead) {
  if (name.empty()) {
    return name;
  }
  // A name that AsciiUpper changes has a lower case letter. On a case-preserving volume that
  // ignores case "ReadMe" stays, while "README" is shown as "readme".
  if (preservesCase && (EndsWithBackslash(name, lead) || AsciiUpper(name, lead) != name)) {
    return name;
  }
  return caseSensitive ? name : AsciiLower(name, lead);
}

}  // namespace qz
