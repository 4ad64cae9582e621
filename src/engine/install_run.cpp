#include "engine/install_run.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "core/silent_abort.h"
#include "engine/ini_reg_steps.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "engine/uninstall_reg.h"
#include "win/win_file.h"

namespace qz {

void CreateDirectories(TInstallContext& context) {
  const TSetupState& s = Setup();
  MakeDirPath(context, s.AppDir, 0);
  for (const TDirItem& item : s.Info.DirItems) {
    unsigned flags = 0;
    if (item.DirFlags & dfKeep) {
      flags |= dcNoUndo;
    }
    if (item.DirFlags & dfRemoveAtExit) {
      flags |= dcRemoveAtExit;
    }
    MakeDirPath(context, ExpandConstants(item.Path.Str()), flags);
  }
}

void SaveUninstallLog(const std::string& fileName, const std::function<void(ByteSink&)>& write) {
  // A file that cannot be created is not ours to delete: only what this
  // call created goes when the writing fails.
  std::optional<WinFile> file;
  file.emplace(fileName, WinFile::Mode::kCreate);
  try {
    write(*file);
    file->Close();
  } catch (...) {
    file.reset();
    DeleteFileA(fileName.c_str());
    throw;
  }
}

void SaveUninstallLog(const TUndoChanges& log, const std::string& fileName) {
  SaveUninstallLog(fileName, [&log](ByteSink& sink) { log.SaveToFile(sink); });
}

namespace {

void RunSteps(TInstallContext& context) {
  TSetupState& s = Setup();
  const TInfoHeader& header = s.Info.Header;
  const bool uninstallable = header.HasOption(hoUninstallSupport);

  context.SetStatusText("正在建立目录...");
  CreateDirectories(context);

  bool registered = false;
  if (uninstallable) {
    const TUninstallFiles files = ReserveUninstallFiles(s.AppDir, context.UndoLog());
    s.UninstallDataFile = files.DataFile;
    s.UninstallLogFile = files.LogFile;
    registered = RegisterUninstaller(header.ProductNameWithVersion.Str(),
                                     header.HasOption(hoReplaceUninstallEntries), s.WinDir, files,
                                     context.UndoLog());
  }

  context.SetStatusText("正在文件解压...");
  InstallFiles(context);
  context.SetFilenameText("");
  context.CheckForCancel();

  if (!s.NoIconsChosen && s.IconsToCreate) {
    context.SetStatusText("正在建立程序图标...");
    CreateProgramIcons(context, registered);
  }
  context.CheckForCancel();

  if (header.IniItemCount != 0) {
    context.SetStatusText("正在建立 INI 文件...");
    WriteIniItems(context);
  }
  context.CheckForCancel();

  if (header.RegItemCount != 0) {
    context.SetStatusText("正在建立注册表项目...");
    WriteRegistryItems(context);
  }
  context.CheckForCancel();

  RecordUninstallDeletes(context);
  context.CheckForCancel();

  if (uninstallable) {
    context.SetStatusText("正在保存反安装信息...");
    SaveUninstallLog(context.UndoLog(), s.UninstallLogFile);
  }
}

}  // namespace

bool RunInstallationSteps(TInstallContext& context) {
  try {
    RunSteps(context);
    // Installed: from here on nothing is rolled back any more.
    context.UndoLog().Clear();
    return true;
  } catch (const SilentAbort&) {
    // The user's own choice, or a failure already shown.
  } catch (const std::exception& e) {
    context.ShowException(e.what());
    context.ShowMessage(kInstallFailedText, "", mkFatal, MB_OK);
  }
  PerformUndo(context.UndoLog(), false,
              [&context](const std::string& text, const std::string& caption, UINT flags) {
                return context.ShowPlainMessage(text, caption, flags);
              });
  return false;
}

}  // namespace qz
