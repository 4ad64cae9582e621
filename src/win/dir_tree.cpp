#include "win/dir_tree.h"

#include <windows.h>

#include <cstring>

#include "core/text.h"
#include "win/handles.h"

namespace qz {
namespace {

// A junction or a symbolic link: the entry is only a name for something
// elsewhere.
bool IsLink(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the link itself: RemoveDirectory takes a junction or a directory
// link away whatever its target holds, DeleteFile a file link; neither
// touches the target.
bool RemoveLink(const std::string& path, DWORD attrs) {
  return ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryA(path.c_str())
                                                  : DeleteFileA(path.c_str())) != FALSE;
}

bool DeleteContents(const std::string& dir) {
  bool result = true;
  const std::string prefix = EnsureTrailingBackslash(dir);
  WIN32_FIND_DATAA data;
  FindHandle find(FindFirstFileA((prefix + "*").c_str(), &data));
  if (!find) {
    return result;
  }
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) {
      continue;
    }
    const std::string path = prefix + data.cFileName;
    const DWORD attrs = data.dwFileAttributes;
    if (IsLink(attrs)) {
      // Never followed: what a link names is somebody else's.
      if (!RemoveLink(path, attrs)) {
        result = false;
      }
      continue;
    }
    if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesA(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!DeleteDirTree(path)) {
        result = false;
      }
    } else {
      DeleteFileA(path.c_str());  // a failed delete shows in the final removal
    }
  } while (FindNextFileA(find.Get(), &data));
  return result;
}

}  // namespace

bool DeleteDirTree(const std::string& dir) {
  const DWORD attrs = GetFileAttributesA(dir.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && IsLink(attrs)) {
    return RemoveLink(dir, attrs);
  }
  const bool contents = DeleteContents(dir);
  return RemoveDirectoryA(dir.c_str()) != FALSE && contents;
}

}  // namespace qz
