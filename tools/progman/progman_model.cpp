/*
 * Keeps program groups and their items in memory and changes them by running parsed command
 * strings. Execute parses the whole text and hands the commands in order to Run, which stops at
 * the first refusal. Item commands act on the group named by active_, so a CreateGroup or
 * ShowGroup has to come first. ReplaceItem leaves a slot behind that the next AddItem fills. The
 * reply and dump methods only read this state and turn it into text.
 */
#include "progman_model.h"

#include <algorithm>
#include <cctype>

namespace qz {
namespace {

// The length test comes first because std::equal reads as many characters from b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool ArgCountIn(const TProgmanCommand& c, std::size_t min, std::size_t max) {
  return c.args.size() >= min && c.args.size() <= max;
}

// An omitted optional argument reads as empty, so callers need no count check of their own.
std::string Arg(const TProgmanCommand& c, std::size_t i) {
  return i < c.args.size() ? c.args[i] : std::string();
}

std::vector<TProgmanItem>::iterator FindItem(TProgmanGroup& group, std::string_view name) {
  return std::find_if(group.items.begin(), group.items.end(),
                      [&](const TProgmanItem& item) { return SameName(item.name, name); });
}

}  // namespace

// The pointer goes into the groups_ vector and is good only until a group is added or erased;
// active_ therefore holds a name instead.
TProgmanGroup* TProgmanModel::FindGroup(std::string_view name) {
  auto it = std::find_if(groups_.begin(), groups_.end(),
                         [&](const TProgmanGroup& g) { return SameName(g.name, name); });
  return it == groups_.end() ? nullptr : &*it;
}

const TProgmanGroup* TProgmanModel::FindGroup(std::string_view name) const {
  return const_cast<TProgmanModel*>(this)->FindGroup(name);
}

// Text that does not parse changes nothing, but when a later command is refused, the effects of
// those before it remain.
bool TProgmanModel::Execute(std::string_view text) {
  const auto commands = ParseProgmanCommands(text);
  if (!commands) {
    return false;
  }
  for (const auto& command : *commands) {
    if (!Run(command)) {
      return false;
    }
  }
  return true;
}

bool TProgmanModel::Run(const TProgmanCommand& c) {
  const std::string& name = c.name;
  if (SameName(name, "CreateGroup")) {
    // CreateGroup(name[,group file])
    if (!ArgCountIn(c, 1, 2) || c.args[0].empty()) {
      return false;
    }
    // Creating a group that exists keeps its items and just makes it active.
    if (FindGroup(c.args[0]) == nullptr) {
      groups_.push_back({c.args[0], {}});
    }
    // Looked up again because push_back may have moved the groups; this also takes the stored
    // spelling of the name.
    active_ = FindGroup(c.args[0])->name;
    replaceSlot_.reset();
    return true;
  }
  if (SameName(name, "ShowGroup")) {
    // ShowGroup(name,show command[,common group flag])
    if (!ArgCountIn(c, 2, 3) || FindGroup(c.args[0]) == nullptr) {
      return false;
    }
    active_ = FindGroup(c.args[0])->name;
    replaceSlot_.reset();
    return true;
  }
  if (SameName(name, "DeleteGroup")) {
    if (!ArgCountIn(c, 1, 2)) {
      return false;
    }
    TProgmanGroup* group = FindGroup(c.args[0]);
    if (group == nullptr) {
      return false;
    }
    // Compared before the erase, which destroys the name. With active_ empty no group is found,
    // since CreateGroup refuses empty names, and item commands fail until another group is chosen.
    if (SameName(group->name, active_)) {
      active_.clear();
    }
    groups_.erase(groups_.begin() + (group - groups_.data()));
    replaceSlot_.reset();
    return true;
  }
  if (SameName(name, "AddItem")) {
    // AddItem(command line[,name[,icon path[,icon index[,x,y[,dir[,hotkey[,minimize]]]]]]])
    TProgmanGroup* group = FindGroup(active_);
    if (!ArgCountIn(c, 1, 9) || c.args[0].empty() || group == nullptr) {
      return false;
    }
    // Arguments 4, 5, 7 and 8 (position, hotkey, minimize) are accepted but not kept.
    TProgmanItem item{Arg(c, 1), c.args[0], Arg(c, 2), Arg(c, 3), Arg(c, 6)};
    if (item.name.empty()) {
      item.name = item.commandLine;
    }
    std::size_t at = group->items.size();
    // With items A, B, C, ReplaceItem(B) leaves slot 1, and adding D then gives A, D, C. Without a
    // slot the item goes to the end.
    if (replaceSlot_ && *replaceSlot_ <= at) {
      at = *replaceSlot_;
    }
    replaceSlot_.reset();
    group->items.insert(group->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return true;
  }
  if (SameName(name, "ReplaceItem") || SameName(name, "DeleteItem")) {
    TProgmanGroup* group = FindGroup(active_);
    if (c.args.size() != 1 || group == nullptr) {
      return false;
    }
    auto it = FindItem(*group, c.args[0]);
    if (it == group->items.end()) {
      return false;
    }
    // The index is taken before the erase, which invalidates the iterator.
    const auto slot = static_cast<std::size_t>(it - group->items.begin());
    group->items.erase(it);
    if (SameName(name, "ReplaceItem")) {
      replaceSlot_ = slot;
    } else {
      replaceSlot_.reset();
    }
    return true;
  }
  if (SameName(name, "ExitProgman")) {
    // Only sets a flag, so commands after it in the same text still run.
    exitRequested_ = true;
    return true;
  }
  return false;
}

std::string TProgmanModel::GroupsReply() const {
  std::string reply;
  for (const auto& g : groups_) {
    reply += g.name + "\r\n";
  }
  return reply;
}

std::optional<std::string> TProgmanModel::GroupReply(std::string_view name) const {
  const TProgmanGroup* group = FindGroup(name);
  if (group == nullptr) {
    return std::nullopt;
  }
  // The header line carries the item count, and one line for each item follows in stored order.
  std::string reply = "\"" + group->name + "\",C:\\WINDOWS\\" + group->name + ".GRP," +
                      std::to_string(group->items.size()) + ",5\r\n";
  for (const auto& item : group->items) {
    reply += "\"" + item.name + "\",\"" + item.commandLine + "\",\"" + item.workingDir + "\",\"" +
             item.iconPath + "\",0,0," + (item.iconIndex.empty() ? "0" : item.iconIndex) +
             ",0,0\r\n";
  }
  return reply;
}

std::string TProgmanModel::Dump() const {
  std::string text;
  for (const auto& g : groups_) {
    text += "G " + g.name + "\n";
    for (const auto& i : g.items) {
      text += "I " + i.name + "|" + i.commandLine + "|" + i.iconPath + "|" + i.iconIndex + "|" +
              i.workingDir + "\n";
    }
  }
  return text;
}

}  // namespace qz
