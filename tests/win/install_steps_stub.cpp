// Stand-ins for the directory maker and the file step while they are built
// elsewhere: enough for the run, directory and icon tests, which install no
// files.
#include <windows.h>

#include <shlobj.h>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/text.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "win/path_attributes.h"

namespace qz {

void MakeDirPath(TInstallContext& context, const std::string& dir, unsigned flags) {
  const std::string d = StripTrailingBackslash(dir);
  if (d.empty() || d.back() == ':' || DirectoryPresent(d)) {
    return;
  }
  const std::string parent = d.substr(0, d.find_last_of("\\:") + 1);
  if (parent == d) {
    return;
  }
  MakeDirPath(context, parent, flags);
  char full[MAX_PATH];
  char* name = nullptr;
  const std::string path =
      GetFullPathNameA(d.c_str(), MAX_PATH, full, &name) > 0 ? std::string(full) : d;
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    throw Exception(FormatText("安装程序不能建立目录\"%s\"", {path}));
  }
  if (flags & dcRemoveAtExit) {
    Setup().RemoveDirsAtExit.push_back(path);
  } else if (!(flags & dcNoUndo)) {
    context.UndoLog().AddRecord(ukRemoveDirectory, {path},
                                (flags & dcNotifyShell) ? udShellNotify : 0);
  }
}

void InstallFiles(TInstallContext& context) {
  context.CheckForCancel();
}

}  // namespace qz
