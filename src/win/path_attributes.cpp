/*
 * Answers what a path is, how the system spells it and which drives exist. The three presence
 * tests share QueryPathAttributes and with it the handling of trailing backslashes and empty
 * drives. Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "win/path_attributes.h"

#include <windows.h>

#include <string>

#include "core/text.h"
#include "win/error_mode.h"
#include "win/grown_buffer.h"

namespace qz {

std::uint32_t QueryPathAttributes(std::string_view path) {
  // "C:\" must be asked for as it is ("C:" alone would mean the current
  // directory of drive C).
  const bool driveRoot = path.size() >= 2 && path.substr(path.size() - 2) == ":\\";
  const std::string query = driveRoot ? std::string(path) : StripTrailingBackslash(path);
  // An empty floppy or CD drive would otherwise show the system's
  // "insert a disk" box.
  ScopedErrorMode mode(SEM_FAILCRITICALERRORS);
  return GetFileAttributesA(query.c_str());
}

bool DirectoryPresent(std::string_view path) {
  // The invalid value is -1 when signed. Its directory bit is set too, so without the sign test a
  // missing path would pass for a directory.
  const auto attrs = static_cast<std::int32_t>(QueryPathAttributes(path));
  return attrs >= 0 && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FilePresent(std::string_view path) {
  const auto attrs = static_cast<std::int32_t>(QueryPathAttributes(path));
  return attrs >= 0 && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathPresent(std::string_view path) {
  return static_cast<std::int32_t>(QueryPathAttributes(path)) >= 0;
}

std::string FullPathOf(const std::string& path) {
  return CallWithGrownBuffer(MAX_PATH,
                             [&](char* buf, DWORD size) {
                               // GetFullPathNameA takes the size before the buffer, the reverse of
                               // GetShortPathNameA below.
                               return GetFullPathNameA(path.c_str(), size, buf, nullptr);
                             })
      .value_or(path);
}

// The system looks the path up on disk, so a missing file gives back `path` unchanged.
std::string ShortPathOf(const std::string& path) {
  return CallWithGrownBuffer(
             MAX_PATH,
             [&](char* buf, DWORD size) { return GetShortPathNameA(path.c_str(), buf, size); })
      .value_or(path);
}

std::uint32_t PresentDrives() {
  std::uint32_t drives = GetLogicalDrives();
  if (drives == 0) {
    char root[] = "A:\\";
    for (int i = 0; i < 26; ++i) {
      root[0] = static_cast<char>('A' + i);
      if (GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR) {
        // Drive C has i = 2 and sets the bit of value 4.
        drives |= 1u << i;
      }
    }
  }
  return drives;
}

}  // namespace qz
