#include "core/path_shorten.h"

namespace qz {
namespace {

// Lead bytes of the double-byte code page the program's texts use (GBK).
bool IsLeadByte(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

// Offset of the first backslash of `text` at or after `from`, double-byte
// characters kept whole; npos when there is none.
std::size_t FindBackslash(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      return i;
    }
    if (IsLeadByte(c) && i + 1 < text.size()) {
      ++i;
    }
  }
  return std::string::npos;
}

// Length of the directory part (with its final backslash or colon): the
// part up to the last backslash or colon, double-byte characters kept whole.
std::size_t DirectoryPartLength(const std::string& path) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '\\' || c == ':') {
      length = i + 1;
    } else if (IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
    }
  }
  return length;
}

}  // namespace

void DropFirstPathSegment(std::string& dir) {
  if (dir == "\\") {
    dir.clear();
    return;
  }
  const bool rooted = !dir.empty() && dir[0] == '\\';
  if (rooted) {
    dir.erase(0, 1);
  }
  if (!dir.empty() && dir[0] == '.') {
    dir.erase(0, 4);
  }
  const std::size_t slash = FindBackslash(dir, 0);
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
                               const std::function<int(const std::string&)>& widthOf,
                               int maxWidth) {
  std::string result = path;
  const std::size_t dirLength = DirectoryPartLength(path);
  std::string dir = path.substr(0, dirLength);
  const std::string name = path.substr(dirLength);
  std::string drive;
  if (dir.size() >= 2 && dir[1] == ':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  while ((!dir.empty() || !drive.empty()) && widthOf(result) > maxWidth) {
    if (dir == "\\...\\") {
      drive.clear();
      dir = "...\\";
    } else if (dir.empty()) {
      drive.clear();
    } else {
      DropFirstPathSegment(dir);
    }
    result = drive + dir + name;
  }
  return result;
}

}  // namespace qz
