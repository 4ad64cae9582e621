/*
 * Splits a path into drive, directory part and file name, then shortens the first two until the
 * rejoined text fits.
 */
#include "core/path_shorten.h"

#include "core/text.h"

namespace qz {
void DropFirstPathSegment(std::string& dir, const TLeadBytes& lead) {
  if (dir == "\\") {
    dir.clear();
    return;
  }
  // Without its root backslash the search below stops after the first directory: "\...\b\c\" is
  // cut to "b\c\", becomes "...\c\" and ends as "\...\c\".
  const bool rooted = !dir.empty() && dir[0] == '\\';
  if (rooted) {
    dir.erase(0, 1);
  }
  if (!dir.empty() && dir[0] == '.') {
    dir.erase(0, 4);
  }
  const std::size_t slash = FindBackslash(dir, 0, lead);
  if (slash != std::string::npos) {
    dir = "...\\" + dir.substr(slash + 1);
  } else {
    dir.clear();
  }
  if (rooted) {
    dir.insert(0, 1, '\\');
  }
}

std::string ShortenPathToWidth(const std::string& path,
                               const std::function<int(const std::string&)>& widthOf, int maxWidth,
                               const TLeadBytes& lead) {
  std::string result = path;
  const std::size_t dirLength = DirectoryPartLength(path, lead);
  std::string dir = path.substr(0, dirLength);
  const std::string name = path.substr(dirLength);
  std::string drive;
  if (dir.size() >= 2 && dir[1] == ':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  while ((!dir.empty() || !drive.empty()) && widthOf(result) > maxWidth) {
    // DropFirstPathSegment would turn "\...\" into "\" and lose the dots while the drive stayed.
    if (dir == "\\...\\") {
      drive.clear();
      dir = "...\\";
    } else if (dir.empty()) {
      drive.clear();
    } else {
      DropFirstPathSegment(dir, lead);
    }
    result = drive + dir + name;
  }
  return result;
}

}  // namespace qz
