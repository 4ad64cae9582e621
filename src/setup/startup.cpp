/*
 * Takes the program from its command line to a state in which the wizard or an unattended run can
 * begin, and tidies up at the end. PrepareSetup fills the shared TSetupState in a fixed order:
 * rights and options, box and log services, setup information, directory values, temporary
 * directory. Later steps read what earlier ones stored. Fatal errors leave as exceptions, and
 * those raised by AbortWithError have already been shown. CleanUpAtExit works through the lists
 * and the choices gathered in the same state.
 */
#include "setup/startup.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "core/format/errors.h"
#include "core/format/setup_info.h"
#include "core/format_text.h"
#include "core/silent_abort.h"
#include "core/startup_rules.h"
#include "core/text.h"
#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "engine/unique_path.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "setup/unattended.h"
#include "win/dir_tree.h"
#include "win/environment.h"
#include "win/path_attributes.h"
#include "win/restart.h"
#include "win/security_descriptor.h"
#include "win/system_dirs.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

WindowsVersion RunningVersion() {
  const DWORD v = GetVersion();
  // GetVersion keeps the major number in the low byte of the low word and the minor number in the
  // high byte: 0x0A04 gives 4 and 10, that is Windows 4.10.
  return WindowsVersion{RunningOnNT(), LOBYTE(LOWORD(v)), HIBYTE(LOWORD(v))};
}

bool Win32s() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32s;
}

bool FileExists(const std::string& path) {
  const DWORD attrs = QueryPathAttributes(path);
  // A directory of that name does not count as the file.
  return attrs != kInvalidAttributes && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "C:" of "C:\WINDOWS"; "\\server\share" of a UNC path; empty otherwise.
std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    return path.substr(0, 2);
  }
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // Finds the backslash after the server, then the one after the share. For "\\server\share\win"
    // these are at 8 and 14, and the first 14 characters are kept; when either is missing, the
    // whole path is returned.
    std::size_t end = path.find('\\', 2);
    if (end != std::string::npos) {
      end = path.find('\\', end + 1);
    }
    return path.substr(0, end);
  }
  return std::string();
}

void LoadSetupInformation(TSetupState& s, const std::string& fileName) {
  try {
    WinFile file(fileName, WinFile::Mode::kReadShareRead);
    // The cast through 32 bits keeps a negative value from being sign-extended: -2147483648 seeks
    // to 2147483648, not to a huge 64-bit position.
    file.Seek(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.SetupInfoOffset)));
    if (!ReadSetupInfoSignature(file)) {
      s.SetupFilesDamaged = true;
      AbortWithError(
          "安装程序文件已经破损，或与这个安装版本不兼容。请纠正错误或索取一个新的程序拷贝。");
    }
    // s.Info is assigned only after the loader returns, so the callback has to work from `header`.
    // A refused Windows version leaves by exception from inside the load.
    s.Info = LoadSetupInfoBody(file, TBlockObserver(), [](const TInfoHeader& header) {
      const MinimumVersions minimum{header.MinWinMajor, header.MinWinMinor, header.MinNTMajor,
                                    header.MinNTMinor};
      const WindowsVersion running = RunningVersion();
      RunLog().Write(std::string("Windows ") + (running.nt ? "NT " : "") +
                     std::to_string(running.major) + "." + std::to_string(running.minor) +
                     "; the setup asks for Windows " + std::to_string(minimum.winMajor) + "." +
                     MinorVersionText(minimum.winMinor) + ", NT " +
                     std::to_string(minimum.ntMajor) + "." + MinorVersionText(minimum.ntMinor) +
                     " (0 means: not on that family)");
      if (const auto refusal = VersionRefusal(running, minimum)) {
        AbortWithError(*refusal);
      }
      // The starting value from the setup's own option; the closing steps and the exit code read
      // it later.
      Setup().RestartNeeded = header.HasOption(hoRestartAtEnd);
    });
  } catch (const EZlibDataError&) {
    // Each of the three handlers marks the files as damaged. This one shows a text of its own,
    // while the other two pass the exception on with its message intact.
    s.SetupFilesDamaged = true;
    AbortWithError("安装程序文件已经破损。请索取一个新的程序拷贝。");
  } catch (const EFormatError&) {
    s.SetupFilesDamaged = true;  // shown with the reader's own message
    throw;
  } catch (const EInOutError&) {
    s.SetupFilesDamaged = true;  // missing, unreadable or cut short
    throw;
  }
  // Needs the loaded information, so it follows the try block; WizardSetupOf later hands the
  // result to the step rules.
  s.IconsToCreate = ComputeIconsToCreate(s.Info, WindowsMajorVersion());
  RunLog().Write("Setup information read: " + s.Info.Header.ProductNameWithVersion.Str() + ", " +
                 std::to_string(s.Info.FileItems.size()) + " files");
}


}  // namespace

void ShowExceptionBox(const std::string& text) {
  Application::Get().MessageBoxWithoutOwner(ExceptionBoxText(text), "", MB_OK | MB_ICONSTOP);
}

void AbortWithError(const std::string& text) {
  DisplayMessage(text, "", mkFatal, 0);
  // The box has been shown by now, so whoever catches this exception has nothing left to report.
  throw SilentAbort();
}

std::string CommonOrUserFolder(int commonCsidl, int userCsidl) {
  if (Setup().IsAdministrator) {
    std::string common = SpecialFolderPath(commonCsidl);
    // An empty path means the system has no such common folder; an administrator then gets the
    // user's folder as well.
    if (!common.empty()) {
      return common;
    }
  }
  return SpecialFolderPath(userCsidl);
}

void ComputeDirectoryValues(TSetupState& s) {
  s.WinDir = WindowsDirPath();
  s.SystemDir = ChooseSystemDir(s.WinDir, SystemDirPath(), DirectoryWritable);

  // The variable is read on NT only. Elsewhere, or when it is empty, the drive of the Windows
  // directory is used ("C:\WINDOWS" gives "C:"), and "C:" is the last resort.
  s.SystemDriveDir = RunningOnNT() ? ReadEnvironmentVar("SystemDrive") : std::string();
  if (s.SystemDriveDir.empty()) {
    s.SystemDriveDir = DrivePart(s.WinDir);
  }
  if (s.SystemDriveDir.empty()) {
    s.SystemDriveDir = "C:";
  }
  s.ProgramFilesFolder = ProgramFilesDirPath();
  if (s.ProgramFilesFolder.empty()) {
    // Built on SystemDriveDir, which must be settled by now; the Common Files fallback below
    // builds on this value in turn, giving "C:\Program Files\Common Files" for drive C:.
    s.ProgramFilesFolder = s.SystemDriveDir + "\\Program Files";
  }
  s.CommonFilesFolder = CommonFilesDirPath();
  if (s.CommonFilesFolder.empty()) {
    s.CommonFilesFolder = EnsureTrailingBackslash(s.ProgramFilesFolder) + "Common Files";
  }

  if (WindowsMajorVersion() >= 4) {
    // The position in this table is the index into UserShellFolders, so order and length have to
    // match that array, whose size bounds the loop.
    const int user[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_PROGRAMS, CSIDL_STARTUP,
                        CSIDL_SENDTO};
    for (std::size_t i = 0; i < s.UserShellFolders.size(); ++i) {
      s.UserShellFolders[i] = StripTrailingBackslashKeepRoot(SpecialFolderPath(user[i]));
    }
    // Pairs of common and user folder, again in the index order of the array they fill;
    // CommonOrUserFolder picks one of each pair.
    const int common[][2] = {{CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY},
                             {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU},
                             {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS},
                             {CSIDL_COMMON_STARTUP, CSIDL_STARTUP}};
    for (std::size_t i = 0; i < s.CommonShellFolders.size(); ++i) {
      s.CommonShellFolders[i] =
          StripTrailingBackslashKeepRoot(CommonOrUserFolder(common[i][0], common[i][1]));
    }
  }
}

void PrepareSetup() {
  TSetupState& s = Setup();
  if (Win32s()) {
    AbortWithError("这个程序不能运行于Win32s.");
  }
  // Must be known before ComputeDirectoryValues, which chooses between common and user folders by
  // it.
  s.IsAdministrator = HasAdminRights();
  // Seeds the names before MakeUniquePath is asked for one below.
  SeedUniquePaths(GetTickCount());

  std::vector<std::string> params;
  const int count = CommandParamCount();
  // Starts at 1 because parameter 0, the program itself, is handed to the parser separately.
  for (int i = 1; i <= count; ++i) {
    params.push_back(CommandParam(i));
  }
  const SetupCommandLine cmd = ParseSetupCommandLine(CommandParam(0), params);
  s.SLMode = cmd.slMode;
  // Only in this mode do the file name and the two offsets come from the command line; otherwise
  // the information is read from SETUP.0 in the source directory.
  if (cmd.slMode) {
    s.SetupFileName = cmd.setupFileName;
    s.SetupInfoOffset = ParseDecimalInt(cmd.setupInfoOffset);
    s.FileDataOffset = ParseDecimalInt(cmd.fileDataOffset);
  }
  s.SourceDir = cmd.sourceDir;
  s.DirParam = cmd.dirParam;
  s.GroupParam = cmd.groupParam;
  s.Silent = cmd.silent;
  s.NoRestart = cmd.noRestart;
  s.LogFile = cmd.logFile;
  // Called as soon as the options are stored and before any file is read, so that boxes about
  // missing or damaged files already go through the logging service.
  StartUnattendedServices(s, cmd.unknown);

  std::string infoFile = s.SetupFileName;
  if (!s.SLMode) {
    infoFile = EnsureTrailingBackslash(s.SourceDir) + "SETUP.0";
    if (!FileExists(infoFile)) {
      s.SetupFilesDamaged = true;
      AbortWithError("文件 SETUP.0 缺少在安装目录。请纠正错误或索取一个新的程序拷贝。");
    }
  }
  LoadSetupInformation(s, infoFile);

  // The loader's sum, wrapped past 2^32 as the program's 32-bit sizes do.
  s.TotalFileBytes = static_cast<std::uint32_t>(s.Info.TotalFileBytes);

  ComputeDirectoryValues(s);

  const std::string tempDir = MakeUniquePath(TempDirPath(), ".tmp");
  // Private on NT: setup loads and starts what it puts there.
  if (!CreatePrivateDirectory(tempDir.c_str())) {
    throw Exception(FormatText("安装程序不能建立目录\"%s\"", {tempDir}));
  }
  // Recorded only once the directory exists, because CleanUpAtExit deletes the whole tree under
  // any TempDir that is not empty.
  s.TempDir = tempDir;
}

bool CleanUpAtExit() {
  TSetupState& s = Setup();
  for (const std::string& file : s.DeleteFilesAtExit) {
    // A file that cannot be deleted is passed over. Files go before directories, since a directory
    // must be empty to be removed.
    DeleteFileA(file.c_str());
  }
  s.DeleteFilesAtExit.clear();
  // Newest first: a directory created for an item is removed before the
  // parent that was created for it, so an emptied parent goes too.
  for (auto it = s.RemoveDirsAtExit.rbegin(); it != s.RemoveDirsAtExit.rend(); ++it) {
    // Removes empty directories only, so one that still holds other files stays in place.
    RemoveDirectoryA(it->c_str());
  }
  s.RemoveDirsAtExit.clear();
  if (!s.TempDir.empty()) {
    DeleteDirTree(s.TempDir);
  }
  // Checked after the cleaning, which therefore takes place with or without a restart.
  if (!s.RestartChosen) {
    return false;
  }
  RunLog().Write("Restarting the computer");
  const bool started = RebootWindows([](const char* text) {
    Application::Get().MessageBoxWithoutOwner(text, "", MB_OK | MB_ICONEXCLAMATION);
  });
  if (!started) {
    RunLog().Write("The computer could not be restarted");
  }
  return started;
}

}  // namespace qz
