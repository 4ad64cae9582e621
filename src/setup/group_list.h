// The program groups that exist already, offered on the wizard's group step.
#pragma once

#include <string>
#include <vector>

namespace qz {

// From Windows 4 on, the folders in the programs folder of the Start menu
// (the one the icons go to, hidden and system folders included, files and
// subfolders not); before, the groups Program Manager reports over DDE.
// Never fails: whatever goes wrong (no folder, no Program Manager, a
// time-out) ends the list where it got to, usually empty.  Unsorted: the
// list box sorts.
std::vector<std::string> ListProgramGroups();

}  // namespace qz
