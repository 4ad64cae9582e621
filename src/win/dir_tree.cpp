#include "win/dir_tree.h"

#include <windows.h>

#include <cstring>

#include "core/text.h"
#include "win/handles.h"

namespace qz {

bool DeleteDirTree(const std::string& dir) {
  bool result = true;
  const std::string prefix = EnsureTrailingBackslash(dir);
  {
    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA((prefix + "*").c_str(), &data));
    if (find) {
      do {
        const bool dots =
            std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0;
        const std::string path = prefix + data.cFileName;
        if (!dots && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
          SetFileAttributesA(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          if (!dots && !DeleteDirTree(path)) {
            result = false;
          }
        } else {
          DeleteFileA(path.c_str());  // a failed delete shows in the final removal
        }
      } while (FindNextFileA(find.Get(), &data));
    }
  }
  return RemoveDirectoryA(dir.c_str()) != FALSE && result;
}

}  // namespace qz
