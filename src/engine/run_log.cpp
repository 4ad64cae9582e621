/*
 * Formats log entries and appends them to the file that file_ owns; a null file_ is the closed
 * state, in which Write returns at once, so callers need no check of their own. Open comes first,
 * then WriteHeader, whose three entries go through Write like the rest. What the header says of
 * the system is gathered by two helpers that answer with a fallback text when a query fails.
 */
#include "engine/run_log.h"

#include <windows.h>

#include <exception>

#include "core/unattended.h"
#include "win/handles.h"
#include "win/proc_address.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {

// Defined here because the header only declares WinFile, and unique_ptr needs the complete type to
// delete it.
TRunLog::TRunLog() = default;
TRunLog::~TRunLog() = default;

void TRunLog::Open(const std::string& fileName) {
  // The new file is created before the old one is let go, so when creation throws, a log already
  // open stays open.
  file_ = std::make_unique<WinFile>(fileName, WinFile::Mode::kCreateShared);
}

namespace {

// "Windows NT 10.0 build 19045", "Windows 4.10 build 2222 (95 family)",
// with ", 32-bit program under WoW64" where that is so.
std::string WindowsText() {
  OSVERSIONINFOA info{};
  // GetVersionExA fails unless the size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    return "Windows (version unknown)";
  }
  const bool nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  std::string text = std::string("Windows ") + (nt ? "NT " : "") +
                     std::to_string(info.dwMajorVersion) + "." +
                     std::to_string(info.dwMinorVersion) + " build " +
                     std::to_string(nt ? info.dwBuildNumber : info.dwBuildNumber & 0xFFFF);
  if (info.szCSDVersion[0] != '\0') {
    text += std::string(" ") + info.szCSDVersion;
  }
  if (!nt) {
    text += " (95 family)";
  }
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  BOOL wow64 = FALSE;
  // Looked up at run time, since a direct import would keep the program from loading on a Windows
  // without this function.
  if (const auto isWow64 = ProcAddress<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process")) {
    if (isWow64(GetCurrentProcess(), &wow64) && wow64) {
      text += ", 32-bit program under WoW64";
    }
  }
  return text;
}

// "yes" or "no" where the system knows elevation (Windows Vista and later),
// else what stands for it.
std::string ElevationText() {
  if (!RunningOnNT()) {
    return "not applicable (Windows 95 family)";
  }
  using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD,
                                              PDWORD);
  const auto openToken = ProcAddress<OpenProcessTokenFn>("advapi32.dll", "OpenProcessToken");
  const auto tokenInformation =
      ProcAddress<GetTokenInformationFn>("advapi32.dll", "GetTokenInformation");
  KernelHandle token;
  if (openToken == nullptr || tokenInformation == nullptr ||
      !openToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) {
    return "unknown";
  }
  constexpr auto kTokenElevation = static_cast<TOKEN_INFORMATION_CLASS>(20);
  DWORD elevated = 0;
  DWORD size = 0;
  // Systems before Vista do not know this information class, so the call fails there.
  if (!tokenInformation(token.Get(), kTokenElevation, &elevated, sizeof elevated, &size)) {
    return "not applicable (no user account control)";
  }
  return elevated != 0 ? "yes" : "no";
}

}  // namespace

void TRunLog::WriteHeader(std::string_view program) {
  Write(std::string(program) + " " + QZ_VERSION + " started: " + GetCommandLineA());
  Write(WindowsText());
  Write("Elevated: " + ElevationText() +
        "; administrator rights: " + (HasAdminRights() ? "yes" : "no"));
}

void TRunLog::Close() {
  file_.reset();
}

void TRunLog::Write(std::string_view text) {
  if (!file_) {
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Copied field by field because SYSTEMTIME has the day of the week between month and day.
  const TLogTime time{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                      now.wMinute, now.wSecond, now.wMilliseconds};
  const std::string entry = RunLogEntry(time, text);
  try {
    file_->Write(entry.data(), entry.size());
  } catch (const std::exception&) {
    Close();  // a full disk must not end the installation
  }
}

TRunLog& RunLog() {
  static TRunLog log;
  return log;
}

}  // namespace qz
