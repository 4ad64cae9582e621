// The loader of a single setup file: an executable that carries the setup
// program, the file data and the setup information behind its own image
// (layout in core/format/single_file.h, docs/single-file.md).
//
// It checks the trailer and every part, copies the setup program into a
// fresh temporary directory of its own, starts it with
//   /SL "<this file>" <info offset> <data offset> <our own arguments>
// waits for it, removes the copy and the directory, and ends with setup's
// exit code.  Any failure of its own is one error box, with nothing left in
// the temporary folder, and the exit code of a setup that could not start
// its work (ecStartupFailed).
//
// Imports only what Windows 95 and NT 3.51 have; newer calls are looked up
// at run time.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "core/format/errors.h"
#include "core/format/single_file.h"
#include "core/format_text.h"
#include "core/text.h"
#include "core/unattended.h"
#include "win/handles.h"
#include "win/safe_dll.h"
#include "win/security_descriptor.h"
#include "win/win_file.h"

namespace qz {
namespace {

constexpr const char* kCaption = "安装";
constexpr const char* kIncompleteText =
    "安装程序文件不完整，可能没有完全下载。请索取一个新的程序拷贝。";
constexpr const char* kDamagedText = "安装程序文件已经破损。请索取一个新的程序拷贝。";
constexpr const char* kCannotReadText = "安装程序不能读取文件\"%s\"。\r\n\r\n%s";
constexpr const char* kCannotMakeDirText = "安装程序不能建立目录\"%s\"";
constexpr const char* kCannotWriteText = "安装程序不能建立文件\"%s\"。\r\n\r\n%s";
constexpr const char* kCannotStartText = "安装程序不能启动\"%s\"。\r\n\r\n%s";

constexpr int kLoaderFailed = ecStartupFailed;
constexpr const char* kSetupName = "SETUP.EXE";

// A failure of the loader: its text is the one the user sees.
class ELoaderError : public Exception {
 public:
  using Exception::Exception;
};

std::string Format(const char* format, const std::string& a) {
  return FormatText(format, {a});
}

std::string Format(const char* format, const std::string& a, const std::string& b) {
  return FormatText(format, {a, b});
}

// 64 bits for the directory's name: from the system's generator where it
// has one (Windows XP and later), else from clocks and counters that an
// attacker on the same machine cannot read in advance.
std::uint64_t RandomBits() {
  std::uint64_t value = 0;
  ModuleHandle advapi(LoadSystemLibrary("advapi32.dll"));
  if (advapi) {
    using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);
    const auto genRandom = reinterpret_cast<GenRandomFn>(
        reinterpret_cast<void*>(GetProcAddress(advapi.Get(), "SystemFunction036")));
    if (genRandom != nullptr && genRandom(&value, sizeof value)) {
      return value;
    }
  }
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t inputs[] = {
      static_cast<std::uint64_t>(counter.QuadPart),
      (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime,
      GetTickCount(),
      GetCurrentProcessId(),
      GetCurrentThreadId(),
      reinterpret_cast<std::uintptr_t>(&value),
  };
  for (const std::uint64_t input : inputs) {
    // splitmix64 steps fold each input into the whole value.
    value += input + 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    value ^= value >> 31;
  }
  return value;
}

std::string RandomName() {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::uint64_t bits = RandomBits();
  std::string name = "qzl-";
  for (int i = 0; i < 10; ++i) {
    name += kAlphabet[bits & 31];
    bits >>= 5;
  }
  return name + ".tmp";
}

std::string TempFolder() {
  char dir[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir) {
    throw ELoaderError(Format(kCannotMakeDirText, "%TEMP%"));
  }
  return EnsureTrailingBackslash(std::string(dir, n));
}

// A directory the loader created itself, removed with its contents when the
// object goes.
class PrivateTempDir {
 public:
  PrivateTempDir() {
    const std::string parent = TempFolder();
    // CreateDirectory fails on a name that exists: the directory is always
    // a new one, never one somebody prepared.  On NT only SYSTEM, the
    // administrators and its owner can put anything into it.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = parent + RandomName();
      if (CreatePrivateDirectory(path.c_str())) {
        path_ = path;
        return;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        throw ELoaderError(Format(kCannotMakeDirText, path));
      }
    }
    throw ELoaderError(Format(kCannotMakeDirText, parent));
  }
  ~PrivateTempDir() { Remove(); }
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const char* name) const { return path_ + "\\" + name; }

  // The copy of setup, then the directory.  The system may still hold the
  // image of a process that has just ended for a moment, so a refused
  // delete is tried again for a while.
  void Remove() {
    if (path_.empty()) {
      return;
    }
    const std::string setup = File(kSetupName);
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (DeleteFileA(setup.c_str()) ||
          GetFileAttributesA(setup.c_str()) == INVALID_FILE_ATTRIBUTES) {
        break;
      }
      Sleep(100);
    }
    RemoveDirectoryA(path_.c_str());
    path_.clear();
  }

 private:
  std::string path_;
};

std::string OwnPath() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) {
    throw ELoaderError(Format(kCannotReadText, "SETUP", InOutErrorText(GetLastError())));
  }
  return std::string(buf, n);
}

std::string LastErrorText() {
  return InOutErrorText(GetLastError());
}

// Starts `commandLine` and waits for it; returns its exit code.
DWORD RunAndWait(const std::string& exe, std::string commandLine, const std::string& dir) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.c_str(), &startup, &process)) {
    throw ELoaderError(Format(kCannotStartText, exe, LastErrorText()));
  }
  KernelHandle processHandle(process.hProcess);
  KernelHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  DWORD code = kLoaderFailed;
  if (!GetExitCodeProcess(processHandle.Get(), &code)) {
    code = kLoaderFailed;
  }
  return code;
}

DWORD Run() {
  const std::string self = OwnPath();
  TSingleFileTrailer trailer;
  try {
    // Kept open until setup ends: nobody can change the file between our
    // checks and setup's reads.
    WinFile file(self, WinFile::Mode::kReadShareRead);
    trailer = ReadSingleFileTrailer(file);
    CheckSingleFilePart(file, trailer.Info, "setup information");
    CheckSingleFilePart(file, trailer.Data, "file data");

    PrivateTempDir dir;
    const std::string setup = dir.File(kSetupName);
    {
      std::unique_ptr<WinFile> copy;
      try {
        copy = std::make_unique<WinFile>(setup, WinFile::Mode::kCreate);
      } catch (const EInOutError& e) {
        throw ELoaderError(Format(kCannotWriteText, setup, e.what()));
      }
      try {
        CheckSingleFilePart(file, trailer.Setup, "setup program", copy.get());
        copy->Close();
      } catch (const EInOutError& e) {
        throw ELoaderError(Format(kCannotWriteText, setup, e.what()));
      }
    }
    // Open again, denying writers, and check again what will run: nothing
    // can change the copy between this check and the start of setup.
    std::unique_ptr<WinFile> held;
    try {
      held = std::make_unique<WinFile>(setup, WinFile::Mode::kReadShareRead);
      if (held->Size() != trailer.Setup.Size ||
          Crc32Of(*held, trailer.Setup.Size) != trailer.Setup.Crc) {
        throw EInOutError(InOutErrorText(ERROR_FILE_CORRUPT));
      }
    } catch (const EInOutError& e) {
      throw ELoaderError(Format(kCannotWriteText, setup, e.what()));
    }
    const std::string commandLine =
        "\"" + setup + "\" /SL \"" + self + "\" " + std::to_string(trailer.Info.Offset) + " " +
        std::to_string(trailer.Data.Offset) + " " + CommandLineTailOf(GetCommandLineA());
    return RunAndWait(setup, commandLine, dir.Path());
  } catch (const ESingleFileError& e) {
    throw ELoaderError(e.GetKind() == ESingleFileError::Kind::kIncomplete ? kIncompleteText
                                                                          : kDamagedText);
  } catch (const EInOutError& e) {
    throw ELoaderError(Format(kCannotReadText, self, e.what()));
  }
}

}  // namespace
}  // namespace qz

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Libraries from the system directory only; nothing from the folder the
  // download sits in.
  qz::RestrictDllSearch(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
  try {
    return static_cast<int>(qz::Run());
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), qz::kCaption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    return qz::kLoaderFailed;
  }
}
