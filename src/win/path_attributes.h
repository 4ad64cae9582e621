// Existence and attributes of files and directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Attribute value for a path that does not exist or cannot be read.
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// The file-system attributes of `path` (GetFileAttributesA), or
// kInvalidAttributes.  A drive root such as "C:\" is asked for as it is; any
// other path loses one trailing backslash first.  A drive without a medium
// reports the path as missing instead of showing the critical-error box.
std::uint32_t QueryPathAttributes(std::string_view path);

// True when `path` is an existing directory.
bool DirectoryPresent(std::string_view path);

// True when `path` is an existing file (not a directory).
bool FilePresent(std::string_view path);

// True when `path` is an existing file or directory.
bool PathPresent(std::string_view path);

// The full path of `path` with "." and ".." resolved (GetFullPathNameA);
// `path` itself when the system cannot form one.
std::string FullPathOf(const std::string& path);

// The short (8.3) form of `path`; `path` itself when the system has none.
std::string ShortPathOf(const std::string& path);

// The drives present, bit i for drive 'A' + i (GetLogicalDrives).  When the
// system cannot say (no bit set: Wine answers so while its mount manager is
// not running), each letter's root is asked for its drive type instead; no
// drive is touched for its medium either way.
std::uint32_t PresentDrives();

}  // namespace qz
