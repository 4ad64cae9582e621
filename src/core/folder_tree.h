// The rules of the directory list: how a directory becomes the chain of its
// ancestors, where each entry leads, how deep a path is and how names are
// shown.  Double-byte characters of the code page whose lead bytes are given
// are never split: a trailing byte equal to the backslash is no separator.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"

namespace qz {

enum TFolderItemKind : unsigned char { fkClosed = 0, fkOpen = 1, fkCurrent = 2 };

struct FolderItem {
  std::string text;  // one path component; the first holds the whole root
  TFolderItemKind kind;
};

// The drive part of a path: "C:" of "C:\x", "\\server\share" of
// "\\server\share\x"; empty for a relative path.
std::string DrivePartOf(const std::string& path, const TLeadBytes& lead);

// Dir + "\" + Name, without doubling a backslash Dir ends with.
std::string JoinPath(const std::string& dir, const std::string& name, const TLeadBytes& lead);

// The depth of a directory: C:\ is 1, C:\A is 2, \\server\share is 1,
// \\server\share\A is 2.
int PathDepth(const std::string& path, const TLeadBytes& lead);

// The ancestors of `shownDir` from the root down (open folders) and the
// directory itself (the current folder): "C:\A\B" gives "C:\" open, "A"
// open, "B" current; "C:\" gives "C:\" current.
std::vector<FolderItem> AncestorItems(const std::string& shownDir, const TLeadBytes& lead);

// The full path of item `index` of a list that starts with
// AncestorItems(shownDir); empty for an index outside `items`.
std::string FolderItemPath(const std::string& shownDir, const std::vector<FolderItem>& items,
                           int index, const TLeadBytes& lead);

// A name as the list shows it: on a case-preserving volume names with lower
// case letters and roots stay as they are; otherwise names are shown in
// lower case unless the volume is case-sensitive.
std::string FolderDisplayName(const std::string& name, bool preservesCase, bool caseSensitive,
                              const TLeadBytes& lead);

// `text` with its letters A-Z (or a-z) changed to the other case; bytes of
// double-byte characters are left alone.
std::string AsciiLower(const std::string& text, const TLeadBytes& lead);
std::string AsciiUpper(const std::string& text, const TLeadBytes& lead);

}  // namespace qz
