#include "engine/install_run.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/silent_abort.h"
#include "core/unattended.h"
#include "engine/ini_reg_steps.h"
#include "engine/install_files.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "engine/undo_playback.h"
#include "engine/unique_path.h"
#include "engine/uninstall_reg.h"
#include "win/system_calls.h"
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

void SaveUninstallLog(const std::string& fileName, const std::function<void(ByteSink&)>& write,
                      bool adminInstall) {
  // A file that cannot be created is not ours to delete: only what this
  // call created goes when the writing fails.
  std::optional<WinFile> file;
  CreateUninstallLogFile(file, fileName, adminInstall);
  try {
    write(*file);
    file->Close();
  } catch (...) {
    file.reset();
    SysDeleteFile(fileName);
    throw;
  }
}

void SaveUninstallLog(const TUndoChanges& log, const std::string& fileName) {
  SaveUninstallLog(
      fileName, [&log](ByteSink& sink) { log.SaveToFile(sink); }, log.AdminInstall());
}

namespace {

// The step's status text, shown and logged.
void ShowStatus(TInstallContext& context, const std::string& text) {
  context.SetStatusText(text);
  context.Log(text);
}

// True when a file item of the setup goes to the Windows directory itself
// (the uninstaller DEDARU32.EXE of an installation that can be removed).
bool HasWindowsDirFiles(const TSetupInfo& info) {
  for (const TFileItem& file : info.FileItems) {
    const std::string dest = file.DestPath.Str();
    if (dest.rfind("{win}\\", 0) == 0 && dest.find('\\', 6) == std::string::npos) {
      return true;
    }
  }
  return false;
}

void RunSteps(TInstallContext& context) {
  TSetupState& s = Setup();
  const TInfoHeader& header = s.Info.Header;
  const bool uninstallable = header.HasOption(hoUninstallSupport);

  // Said plainly before anything is changed, rather than as an access
  // error of the file step after the application directory was made.
  if (HasWindowsDirFiles(s.Info) && !DirectoryWritable(s.WinDir)) {
    context.Log("The Windows directory cannot be written to: " + s.WinDir);
    throw Exception(FormatText(kWinDirNotWritableFmt, {s.WinDir}));
  }

  ShowStatus(context, "正在建立目录...");
  CreateDirectories(context);

  bool registered = false;
  if (uninstallable) {
    const TUninstallFiles files = ReserveUninstallFiles(s.AppDir, context.UndoLog());
    s.UninstallDataFile = files.DataFile;
    s.UninstallLogFile = files.LogFile;
    registered = RegisterUninstaller(header.ProductNameWithVersion.Str(),
                                     header.HasOption(hoReplaceUninstallEntries), s.WinDir, files,
                                     context.UndoLog());
    context.Log("Uninstall files: " + files.DataFile + ", " + files.LogFile);
    context.Log(registered ? "Uninstaller registered in the list of uninstallable programs"
                           : "Uninstaller not registered (no entry on this Windows)");
  }

  ShowStatus(context, "正在文件解压...");
  InstallFiles(context);
  context.SetFilenameText("");
  context.CheckForCancel();

  if (!s.NoIconsChosen && s.IconsToCreate) {
    ShowStatus(context, "正在建立程序图标...");
    CreateProgramIcons(context, registered);
  }
  context.CheckForCancel();

  if (header.IniItemCount != 0) {
    ShowStatus(context, "正在建立 INI 文件...");
    WriteIniItems(context);
  }
  context.CheckForCancel();

  if (header.RegItemCount != 0) {
    ShowStatus(context, "正在建立注册表项目...");
    WriteRegistryItems(context);
  }
  context.CheckForCancel();

  RecordUninstallDeletes(context);
  context.CheckForCancel();

  if (uninstallable) {
    ShowStatus(context, "正在保存反安装信息...");
    SaveUninstallLog(context.UndoLog(), s.UninstallLogFile);
    context.Log("Uninstall log saved: " + s.UninstallLogFile);
  }
}

}  // namespace

bool RunInstallationSteps(TInstallContext& context) {
  try {
    RunSteps(context);
    // Installed: from here on nothing is rolled back any more, and the
    // files kept for a rollback go.
    DeleteSavedCopies(context);
    context.UndoLog().Clear();
    context.Log("Installation completed");
    return true;
  } catch (const SilentAbort&) {
    // The user's own choice, or a failure already shown.
    context.Log("Installation stopped (Abort or cancel)");
  } catch (const std::exception& e) {
    context.Log(std::string("Installation failed: ") + e.what());
    context.ShowException(e.what());
    context.ShowMessage(kInstallFailedText, "", mkFatal, MB_OK);
  }
  context.Log("Rolling back " + std::to_string(context.UndoLog().Records().size()) + " changes");
  const std::vector<TUndoRecord> records = context.UndoLog().Records();
  TUndoPlaybackHooks hooks;
  hooks.RecordDone = [&context, &records](std::size_t remaining, bool failed) {
    context.Log(std::string(failed ? "Rollback failed: " : "Rolled back: ") +
                UndoRecordLogText(records[remaining]));
  };
  const bool complete = PerformUndo(
      context.UndoLog(), false,
      [&context](const std::string& text, const std::string& caption, UINT flags) {
        return context.ShowPlainMessage(text, caption, flags);
      },
      hooks);
  context.Log(complete ? "Rollback completed" : "Rollback completed with problems");
  return false;
}

}  // namespace qz
