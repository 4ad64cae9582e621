/*
 * Expands brace constants in one pass over a copy of the text. Each closed pair of braces goes to
 * LookUp, which tries the plain directories, then the two shell folder tables, then the program
 * group. A hit is spliced into the copy and the scan resumes behind it; a miss leaves the text
 * alone.
 */
#include "core/dir_constants.h"

#include "core/format/errors.h"
#include "core/text.h"

namespace qz {
namespace {

// LookUp pairs these names with userShellFolders by index, so the order must match that array and
// each folder needs an entry.
const char* const kUserShellNames[] = {"userdesktop", "userstartmenu", "userprograms",
                                       "userstartup", "usersendto"};
const char* const kCommonShellNames[] = {"commondesktop", "commonstartmenu", "commonprograms",
                                         "commonstartup"};

const std::string& RequireFolder(const std::string& folder) {
  if (folder.empty()) {
    throw Exception("内部错误 C100");
  }
  return folder;
}

// The value of constant `name`, or false when there is no such constant.
bool LookUp(std::string_view name, const DirectoryValues& v, std::string& value) {
  const std::pair<const char*, const std::string*> plain[] = {
      {"src", &v.src}, {"tmp", &v.tmp}, {"app", &v.app}, {"win", &v.win},
      {"sys", &v.sys}, {"sd", &v.sd},   {"pf", &v.pf},   {"cf", &v.cf},
  };
  for (const auto& [constant, folder] : plain) {
    if (name == constant) {
      value = *folder;
      return true;
    }
  }
  for (std::size_t i = 0; i < v.userShellFolders.size(); ++i) {
    if (name == kUserShellNames[i]) {
      value = RequireFolder(v.userShellFolders[i]);
      return true;
    }
  }
  for (std::size_t i = 0; i < v.commonShellFolders.size(); ++i) {
    if (name == kCommonShellNames[i]) {
      value = RequireFolder(v.commonShellFolders[i]);
      return true;
    }
  }
  if (name == "group") {
    // An empty groupName is let through and yields the common programs folder itself, with its
    // backslash.
    value =
        EnsureTrailingBackslash(RequireFolder(v.commonShellFolders[kCommonPrograms])) + v.groupName;
    return true;
  }
  return false;
}

}  // namespace

std::string ExpandDirectoryConstants(std::string_view text, const DirectoryValues& values) {
  std::string s(text);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = s.find('{', pos);
    if (open == std::string::npos) {
      return s;
    }
    const std::size_t next = s.find_first_of("{}", open + 1);
    if (next == std::string::npos) {
      return s;  // an unclosed brace stays
    }
    // In "{{app}" the brace at 0 is given up for the one at 1, so the result is "{" and the app
    // directory.
    if (s[next] == '{') {
      pos = next;  // the earlier brace is a plain character
      continue;
    }
    // Set before the lookup, so that an unknown name is passed over together with its closing
    // brace.
    pos = next + 1;
    std::string value;
    if (!LookUp(std::string_view(s).substr(open + 1, next - open - 1), values, value)) {
      continue;
    }
    s.replace(open, next + 1 - open, value);
    pos = open + value.size();
    // With app as "C:\", "{app}\x" becomes "C:\x" and not "C:\\x".
    if (!value.empty() && value.back() == '\\' && pos < s.size() && s[pos] == '\\') {
      s.erase(pos, 1);
    }
  }
}

}  // namespace qz
