/*
 * Holds the state of the run, built on the first call of Setup, and expands directory constants
 * from it.
 */
#include "engine/setup_state.h"

namespace qz {

TSetupState& Setup() {
  static TSetupState state;
  return state;
}

DirectoryValues CurrentDirectoryValues() {
  const TSetupState& s = Setup();
  DirectoryValues v;
  v.src = s.SourceDir;
  v.tmp = s.TempDir;
  v.app = s.AppDir;
  v.win = s.WinDir;
  v.sys = s.SystemDir;
  v.sd = s.SystemDriveDir;
  v.pf = s.ProgramFilesFolder;
  v.cf = s.CommonFilesFolder;
  v.groupName = s.GroupName;
  v.userShellFolders = s.UserShellFolders;
  v.commonShellFolders = s.CommonShellFolders;
  return v;
}

std::string ExpandConstants(const std::string& text) {
  // The table is built anew for each call, so an AppDir or GroupName chosen later takes effect at
  // once.
  return ExpandDirectoryConstants(text, CurrentDirectoryValues());
}

}  // namespace qz
