// The groups and items of the test Program Manager, and what its DDE
// commands and requests do to them.  Portable, so it is unit-tested natively;
// the Windows program around it (progman_main.cpp) only moves texts between
// DDEML and this model.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/progman.h"

namespace qz {

struct TProgmanItem {
  std::string name;
  std::string commandLine;
  std::string iconPath;
  std::string iconIndex;
  std::string workingDir;
};

struct TProgmanGroup {
  std::string name;
  std::vector<TProgmanItem> items;
};

class TProgmanModel {
 public:
  // Carries out an execute text: its commands in order, up to the first one
  // refused.  Returns false when the text does not parse or a command was
  // refused (what came before a refusal stays done, as in Program Manager).
  // Refused: unknown commands, missing or surplus arguments, ShowGroup,
  // DeleteGroup, ReplaceItem, DeleteItem of a missing group or item, AddItem
  // with no active group.  Names are compared without regard to ASCII case.
  bool Execute(std::string_view text);

  // The reply to the "GROUPS" request: every group name followed by CR LF.
  std::string GroupsReply() const;

  // The reply to a request for one group: its description line
  // "\"Name\",C:\\WINDOWS\\Name.GRP,count,5" and one line per item
  // "\"Item\",\"command line\",\"dir\",\"icon\",0,0,index,0,0", each ended by
  // CR LF.  Nothing when there is no such group.
  std::optional<std::string> GroupReply(std::string_view group) const;

  // True once ExitProgman was carried out.
  bool ExitRequested() const { return exitRequested_; }

  // The whole state as text, one line per group ("G name") and item
  // ("I name|command line|icon|index|dir"), for tests to read.
  std::string Dump() const;

  const std::vector<TProgmanGroup>& Groups() const { return groups_; }

 private:
  bool Run(const TProgmanCommand& command);
  TProgmanGroup* FindGroup(std::string_view name);
  const TProgmanGroup* FindGroup(std::string_view name) const;

  std::vector<TProgmanGroup> groups_;
  std::string active_;  // name of the active group, empty when none
  // Where ReplaceItem took an item out: the next AddItem goes there.
  std::optional<std::size_t> replaceSlot_;
  bool exitRequested_ = false;
};

}  // namespace qz
