/*
 * Collects group names from one of two sources, chosen by the shell version: a folder search or a
 * DDE request to Program Manager. A standard exception from either ends in ListProgramGroups,
 * which returns what was gathered by then.
 */
#include "setup/group_list.h"

#include <windows.h>

#include <exception>

#include "core/progman.h"
#include "core/text.h"
#include "engine/setup_state.h"
#include "win/dde.h"
#include "win/dde_handles.h"
#include "win/handles.h"
#include "win/windows_version.h"

namespace qz {
namespace {

void ListProgramFolders(std::vector<std::string>& groups) {
  const std::string& programs = Setup().CommonShellFolders[kCommonPrograms];
  if (programs.empty()) {
    return;  // unknown: "*" alone would list the current directory
  }
  const std::string pattern = EnsureTrailingBackslash(programs) + "*";
  WIN32_FIND_DATAA found{};
  FindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search) {
    return;
  }
  do {
    const std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..") {
      groups.push_back(name);
    }
  } while (FindNextFileA(search.Get(), &found));
}

void RequestProgmanGroups(std::vector<std::string>& groups) {
  // Locals go in reverse order: the reply, the conversation and the strings are released before
  // dde, on which each was built.
  TDDE dde;
  ScopedDdeString service(dde, kProgmanService);
  ScopedDdeString item(dde, kProgmanGroupsItem);
  ScopedDdeConversation conversation(dde, service.Get(), service.Get());
  ScopedDdeData reply(dde, conversation.Get(), item.Get(), kProgmanReplyFormat);
  // Assigned in one go, so a request that throws leaves the list empty, while the folder search
  // keeps names already added.
  groups = SplitGroupsReply(reply.Text());
}

}  // namespace

std::vector<std::string> ListProgramGroups() {
  std::vector<std::string> groups;
  try {
    if (HasWin4Shell()) {
      ListProgramFolders(groups);
    } else {
      RequestProgmanGroups(groups);
    }
  } catch (const std::exception&) {
    // The user types a group name instead.
  }
  return groups;
}

}  // namespace qz
