// Directory constants such as {app} or {userprograms} in path texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qz {

// The values behind the constants, filled by start-up and the wizard.  Empty
// texts are allowed: the plain directories then expand to nothing, the
// shell folders and {group} to an error.
struct DirectoryValues {
  std::string src, tmp, app, win, sys, sd, pf, cf;
  std::string groupName;  // the program group chosen in the wizard
  // userdesktop, userstartmenu, userprograms, userstartup, usersendto
  std::array<std::string, 5> userShellFolders;
  // commondesktop, commonstartmenu, commonprograms, commonstartup
  std::array<std::string, 4> commonShellFolders;
};

// Index into DirectoryValues::commonShellFolders of commonprograms, the
// base of {group}.
inline constexpr std::size_t kCommonPrograms = 2;

// Replaces every known constant of `text` by its value; unknown names, {}
// and an unclosed brace stay as they are, and inserted values are never
// scanned again.  A value ending in a backslash swallows one backslash that
// follows the constant.  Throws qz::Exception("内部错误 C100") for a shell
// folder or {group} whose folder is empty.
std::string ExpandDirectoryConstants(std::string_view text, const DirectoryValues& values);

}  // namespace qz
