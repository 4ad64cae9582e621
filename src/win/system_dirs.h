// The system's directories.
#pragma once

#include <string>

namespace qz {

// The Windows directory, as the system gives it (no backslash added or
// removed).
std::string WindowsDirPath();

// The system directory, as the system gives it.
std::string SystemDirPath();

// The directory for temporary files, always with a trailing backslash: TMP,
// else TEMP, else the Windows directory (the first that exists), as a full
// path.
std::string TempDirPath();

// The path of a shell special folder (a CSIDL value), without trailing
// backslash; empty below Windows 4 or when the shell cannot give it.
std::string SpecialFolderPath(int csidl);

// A directory value under HKLM\Software\Microsoft\Windows\CurrentVersion;
// empty below Windows 4 or when it cannot be read.
std::string CurrentVersionDir(const std::string& valueName);

std::string ProgramFilesDirPath();
std::string CommonFilesDirPath();

}  // namespace qz
