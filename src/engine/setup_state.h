// The process-wide values of one setup run: what start-up computes and the
// setup flow later chooses.  Loaded once; read-only after start-up except
// where noted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dir_constants.h"
#include "core/format/setup_info.h"
#include "core/unattended.h"

namespace qz {

struct TSetupState {
  // Command line.
  bool SLMode = false;
  std::string SetupFileName;
  std::int32_t SetupInfoOffset = 0;
  std::int32_t FileDataOffset = 0;  // 0: file data on the disk files
  std::string DirParam;
  std::string GroupParam;
  bool Silent = false;     // /S: no wizard, no window, boxes answered unattended
  bool NoRestart = false;  // /NORESTART
  std::string LogFile;     // /LOG=

  // Directory values behind the constants.
  std::string SourceDir, WinDir, SystemDir, SystemDriveDir, ProgramFilesFolder, CommonFilesFolder,
      TempDir;
  std::array<std::string, 5> UserShellFolders;
  std::array<std::string, 4> CommonShellFolders;

  bool IsAdministrator = false;
  std::uint32_t TotalFileBytes = 0;  // wraps past 2^32 as the header's sizes do
  bool RestartNeeded = false;        // set later by restart moves

  // The setup information.
  TSetupInfo Info;
  bool IconsToCreate = false;

  // Chosen by the flow.
  std::string AppDir;
  std::string GroupName;
  bool NoIconsChosen = false;
  bool RestartChosen = false;
  std::string ReadmeFileName;
  TRunOutcome Outcome = TRunOutcome::kNotInstalled;  // gives the exit code
  // Start-up found the setup information missing, damaged or cut short.
  bool SetupFilesDamaged = false;

  // The uninstaller's data and log files (UNINST0.nnn, UNINST1.nnn); empty
  // without uninstall support.  Set by the run before the file step.
  std::string UninstallDataFile;
  std::string UninstallLogFile;

  // Emptied by the exit cleanup.
  std::vector<std::string> DeleteFilesAtExit;
  std::vector<std::string> RemoveDirsAtExit;
};

// The one setup state of the process.
TSetupState& Setup();

// The table behind the directory constants, from the current state.
DirectoryValues CurrentDirectoryValues();

// ExpandDirectoryConstants over the current state.
std::string ExpandConstants(const std::string& text);

}  // namespace qz
