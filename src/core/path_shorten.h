// Shortening a path to fit a label: leading directories give way to "..."
// one at a time, the file name itself is never cut.
#pragma once

#include <functional>
#include <string>

#include "core/text.h"

namespace qz {

// One shortening step on a directory part (ending in a backslash):
// "\" becomes empty; otherwise the first directory goes (a leading "...\"
// left by an earlier step goes with it) and "...\" takes its place, the
// root backslash kept.  "\a\b\" gives "\...\b\", "\...\b\" gives "\...\",
// "a\" gives "".  Double-byte characters (by `lead`) are kept whole.
void DropFirstPathSegment(std::string& dir, const TLeadBytes& lead);

// `path` shortened step by step until `widthOf` it is at most `maxWidth` or
// nothing more can be taken away.  The drive goes last ("C:\...\x" then
// "...\x" then "x").
std::string ShortenPathToWidth(const std::string& path,
                               const std::function<int(const std::string&)>& widthOf, int maxWidth,
                               const TLeadBytes& lead);

}  // namespace qz
