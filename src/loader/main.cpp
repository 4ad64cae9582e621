// The loader of a single setup file: an executable that carries the setup
// program, the file data and the setup information behind its own image
// (layout in core/format/single_file_trailer.h, docs/single-file.md).
//
// It checks the trailer and every part, copies the setup program into a
// fresh temporary directory of its own, starts it with
//   /SL "<this file>" <info offset> <data offset> <our own arguments>
// waits for it, removes the copy and the directory, and ends with setup's
// exit code.  Any failure of its own is one error box, with nothing left in
// the temporary folder, and the exit code setup has for it: ecSetupDamaged
// for a file that is incomplete or damaged, else ecStartupFailed.  Under /S
// there is no box (a deployment tool waits for the process, and nobody may
// be there to answer); with /LOG=<file> the failure is written to that
// file, as setup writes its own.
//
// It is started from wherever the user downloaded it, beside whatever else
// was downloaded there, and Windows looks for a program's imported DLLs
// that are not KnownDLLs in the program's folder first, before any code of
// the program runs.  So the loader has no C runtime and no C++ library: its
// own entry point, no exceptions, no allocation (fixed buffers; paths are at
// most MAX_PATH), and it imports only KERNEL32 and USER32, which every
// Windows has and current Windows always takes from the system directory.
// The rules it shares with the other programs are the freestanding headers
// it includes; freestanding.cpp holds the few routines the compiler calls.
#include <windows.h>

#include <cstdint>

#include "core/command_tail.h"
#include "core/exit_codes.h"
#include "core/format/in_out_texts.h"
#include "core/format/single_file_trailer.h"
#include "core/log_entry.h"
#include "core/setup_options.h"
#include "win/handles.h"
#include "win/in_out_error_text.h"
#include "win/proc_address.h"
#include "win/security_descriptor.h"
#include "win/system_dll.h"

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

constexpr DWORD kLoaderFailed = ecStartupFailed;
constexpr DWORD kFileDamaged = ecSetupDamaged;
constexpr const char* kSetupName = "SETUP.EXE";

// The error of a read that ended before the bytes it needed; no Win32 code
// has this value.
constexpr DWORD kReadBeyondEnd = 0xFFFFFFFF;

// A text in a fixed buffer, always terminated.  What does not fit is cut
// off and remembered, so that a cut text is never used as a path or a
// command line.  Constant-initialised: the loader runs no constructors of
// static objects.
template <unsigned N>
class TText {
 public:
  TText& Add(const char* text) {
    while (*text != '\0') {
      AddChar(*text++);
    }
    return *this;
  }
  TText& AddChar(char c) {
    if (length_ + 1 < N) {
      text_[length_++] = c;
      text_[length_] = '\0';
    } else {
      cut_ = true;
    }
    return *this;
  }
  TText& AddNumber(std::uint32_t n) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) {
      AddChar(digits[--count]);
    }
    return *this;
  }
  void Clear() {
    length_ = 0;
    text_[0] = '\0';
    cut_ = false;
  }
  const char* CStr() const { return text_; }
  char* Data() { return text_; }
  unsigned Length() const { return length_; }
  bool Cut() const { return cut_; }

 private:
  char text_[N] = {};
  unsigned length_ = 0;
  bool cut_ = false;
};

using TPath = TText<MAX_PATH + 64>;

// The system's reason for `code` as the other programs word it.
TText<32> ReasonText(DWORD code) {
  TText<32> text;
  if (code == kReadBeyondEnd) {
    text.Add(kReadBeyondEndText);
  } else if (const char* named = NamedInOutErrorText(code)) {
    text.Add(named);
  } else {
    text.Add(kInOutErrorPrefix).AddNumber(code);
  }
  return text;
}

// The text of the loader's one error box, and whether the file is damaged
// (else the loader failed on its own), set by the step that failed.
TText<2048> failureText;
bool failureIsDamage = false;

// Sets the failure text to `format` with its "%s" replaced by `a`, then `b`;
// answers false, for the failing step to return.
bool Fail(const char* format, const char* a, const char* b = "") {
  failureIsDamage = false;
  failureText.Clear();
  const char* args[] = {a, b};
  unsigned next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && next < 2) {
      failureText.Add(args[next++]);
      ++p;
    } else {
      failureText.AddChar(*p);
    }
  }
  return false;
}

bool FailWithReason(const char* format, const char* subject, DWORD code) {
  return Fail(format, subject, ReasonText(code).CStr());
}

// A file through the Win32 API.  A failing call answers false and keeps the
// system's error code (kReadBeyondEnd for a read that ended early).
class TFile {
 public:
  bool Open(const char* path, DWORD access, DWORD share, DWORD disposition) {
    handle_ = FileHandle(
        CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle_ || Failed(GetLastError());
  }
  // Reading; others may read but not write.
  bool OpenToRead(const char* path) {
    return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
  bool Size(std::uint64_t& size) {
    DWORD high = 0;
    const DWORD low = GetFileSize(handle_.Get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
      return Failed(GetLastError());
    }
    size = (std::uint64_t{high} << 32) | low;
    return true;
  }
  bool Seek(std::uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    const DWORD low =
        SetFilePointer(handle_.Get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR || Failed(GetLastError());
  }
  // Exactly `count` bytes.
  bool Read(void* buffer, DWORD count) {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      DWORD got = 0;
      if (!ReadFile(handle_.Get(), out, count, &got, nullptr)) {
        return Failed(GetLastError());
      }
      if (got == 0) {
        return Failed(kReadBeyondEnd);
      }
      out += got;
      count -= got;
    }
    return true;
  }
  bool Write(const void* buffer, DWORD count) {
    const auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_.Get(), in, count, &written, nullptr)) {
        return Failed(GetLastError());
      }
      if (written == 0) {
        return Failed(ERROR_DISK_FULL);
      }
      in += written;
      count -= written;
    }
    return true;
  }
  bool Close() { return !handle_ || CloseHandle(handle_.Detach()) || Failed(GetLastError()); }
  DWORD Error() const { return error_; }

 private:
  bool Failed(DWORD code) {
    error_ = code;
    return false;
  }

  FileHandle handle_;
  DWORD error_ = 0;
};

// How reading a part of the single file went.
enum class TPartCheck { kGood, kCut, kDamaged, kReadFailed, kWriteFailed };

// The buffer of the part checks: a static one (no allocation, and no stack
// frame of this size).
char partBuffer[64 * 1024];

// Reads `part` of `file` (`fileSize` bytes), copying it to `dest` when
// given, and checks its CRC-32; on a failed read or write the file's error
// code tells why.
TPartCheck CheckPart(TFile& file, std::uint64_t fileSize, const TSingleFilePart& part,
                     TFile* dest = nullptr) {
  if (!SingleFilePartInside(part, fileSize)) {
    return TPartCheck::kCut;
  }
  if (!file.Seek(part.Offset)) {
    return TPartCheck::kReadFailed;
  }
  std::uint32_t crc = 0;
  for (std::uint32_t left = part.Size; left > 0;) {
    const DWORD want = left < sizeof partBuffer ? left : sizeof partBuffer;
    if (!file.Read(partBuffer, want)) {
      return TPartCheck::kReadFailed;
    }
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(partBuffer), static_cast<uInt>(want)));
    if (dest != nullptr && !dest->Write(partBuffer, want)) {
      return TPartCheck::kWriteFailed;
    }
    left -= want;
  }
  return crc == part.Crc ? TPartCheck::kGood : TPartCheck::kDamaged;
}

// The failure of a single file that is cut off or damaged: the user's two
// texts, and the exit code of damaged setup files.
bool FailForDamage(bool incomplete) {
  Fail(incomplete ? kIncompleteText : kDamagedText, "");
  failureIsDamage = true;
  return false;
}

bool FailForPart(TPartCheck check) {
  return FailForDamage(check == TPartCheck::kCut);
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

// Appends "qzl-" and ten base-32 characters of fresh random bits and ".tmp".
void AddRandomName(TPath& path) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::uint64_t bits = RandomBits();
  path.Add("qzl-");
  for (int i = 0; i < 10; ++i) {
    path.AddChar(kAlphabet[bits & 31]);
    bits >>= 5;
  }
  path.Add(".tmp");
}

bool GetTempFolder(TPath& folder) {
  char dir[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir) {
    return Fail(kCannotMakeDirText, "%TEMP%");
  }
  folder.Clear();
  folder.Add(dir);
  if (dir[n - 1] != '\\') {
    folder.AddChar('\\');
  }
  return true;
}

// A directory the loader created itself, removed with its contents when the
// object goes.
class TPrivateTempDir {
 public:
  TPrivateTempDir() = default;
  ~TPrivateTempDir() { Remove(); }
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

  bool Create() {
    TPath parent;
    if (!GetTempFolder(parent)) {
      return false;
    }
    // CreateDirectory fails on a name that exists: the directory is always
    // a new one, never one somebody prepared.  On NT only SYSTEM, the
    // administrators and its owner can put anything into it.
    for (int attempt = 0; attempt < 100; ++attempt) {
      TPath path;
      path.Add(parent.CStr());
      AddRandomName(path);
      if (CreatePrivateDirectory(path.CStr())) {
        path_ = path;
        return true;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return Fail(kCannotMakeDirText, path.CStr());
      }
    }
    return Fail(kCannotMakeDirText, parent.CStr());
  }

  const char* Path() const { return path_.CStr(); }
  // The full path of `name` in the directory.
  TPath File(const char* name) const {
    TPath file = path_;
    file.AddChar('\\').Add(name);
    return file;
  }

  // The copy of setup, then the directory.  The system may still hold the
  // image of a process that has just ended for a moment, so a refused
  // delete is tried again for a while.
  void Remove() {
    if (path_.Length() == 0) {
      return;
    }
    const TPath setup = File(kSetupName);
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (DeleteFileA(setup.CStr()) ||
          GetFileAttributesA(setup.CStr()) == INVALID_FILE_ATTRIBUTES) {
        break;
      }
      Sleep(100);
    }
    RemoveDirectoryA(path_.CStr());
    path_.Clear();
  }

 private:
  TPath path_;
};

// The command line of setup: a static buffer, as long as the longest
// command line Windows passes on (32767 characters) and the loader's part.
TText<32768 + 1024> setupCommandLine;

// Starts `exe` with setupCommandLine in `dir`, waits for it and sets `code`
// to its exit code.
bool RunAndWait(const char* exe, const char* dir, DWORD& code) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (setupCommandLine.Cut()) {
    return FailWithReason(kCannotStartText, exe, ERROR_FILENAME_EXCED_RANGE);
  }
  if (!CreateProcessA(exe, setupCommandLine.Data(), nullptr, nullptr, FALSE, 0, nullptr, dir,
                      &startup, &process)) {
    return FailWithReason(kCannotStartText, exe, GetLastError());
  }
  KernelHandle processHandle(process.hProcess);
  KernelHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  if (!GetExitCodeProcess(processHandle.Get(), &code)) {
    code = kLoaderFailed;
  }
  return true;
}

// Our own arguments, as they were given, behind setupCommandLine.
void AddOwnArguments() {
  const char* line = GetCommandLineA();
  const char* end = line;
  while (*end != '\0') {
    ++end;
  }
  for (const char* p = CommandLineTailStart(line, end); p != end; ++p) {
    setupCommandLine.AddChar(*p);
  }
}

// The options of our own command line that the loader itself heeds.
bool silent = false;  // /S: no box
TPath logFile;        // the last /LOG= value; empty or cut: no log

// A parameter of the command line while it is read.
TText<kMaxParamLength + 1> param;

void ReadOwnOptions() {
  const char* line = GetCommandLineA();
  const char* end = line;
  while (*end != '\0') {
    ++end;
  }
  const char* tail = CommandLineTailStart(line, end);
  const auto size = static_cast<std::size_t>(end - tail);
  std::size_t pos = 0;
  for (;;) {
    param.Clear();
    if (ScanParam(tail, size, pos, [](char c) { param.AddChar(c); }) == 0) {
      break;
    }
    std::size_t valueAt = 0;
    switch (ClassifySetupOption(param.CStr(), param.Length(), valueAt)) {
      case TSetupOption::kSilent:
        silent = true;
        break;
      case TSetupOption::kLog:
        logFile.Clear();
        logFile.Add(param.CStr() + valueAt);
        break;
      default:
        break;
    }
  }
}

// An entry of the run log, made in a static buffer: a command line may be
// 32767 characters long.
TText<32768 + 256> logText;

// Writes logText as one entry to `log`.
void WriteLogEntry(TFile& log) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const TLogTime time{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                      now.wMinute, now.wSecond, now.wMilliseconds};
  char chunk[512];
  DWORD used = 0;
  AddLogEntry(time, logText.CStr(), logText.Length(), [&](char c) {
    if (used == sizeof chunk) {
      log.Write(chunk, used);
      used = 0;
    }
    chunk[used++] = c;
  });
  log.Write(chunk, used);
}

// The failure in the /LOG= file, with the lines setup writes for a start
// that failed.  A log that cannot be written is left out, as setup does.
void LogFailure(DWORD code) {
  if (logFile.Length() == 0 || logFile.Cut()) {
    return;
  }
  TFile log;
  if (!log.Open(logFile.CStr(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS)) {
    return;
  }
  logText.Clear();
  logText.Add("Loader " QZ_VERSION " started: ").Add(GetCommandLineA());
  WriteLogEntry(log);
  logText.Clear();
  logText.Add("Box \"").Add(kCaption).Add("\": ").Add(failureText.CStr());
  WriteLogEntry(log);
  logText.Clear();
  logText.Add(silent ? "Answer: OK (unattended)" : "Answer: OK");
  WriteLogEntry(log);
  logText.Clear();
  logText.Add("Setup could not start; exit code ").AddNumber(code);
  WriteLogEntry(log);
}

// Everything but the box; false with failureText set when the loader
// itself fails.  The objects go in the reverse order of their making, so the
// directory is gone before the box shows.
bool Run(DWORD& code) {
  char self[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  if (n == 0 || n >= sizeof self) {
    return FailWithReason(kCannotReadText, "SETUP", GetLastError());
  }

  // Kept open until setup ends: nobody can change the file between our
  // checks and setup's reads.
  TFile file;
  std::uint64_t size = 0;
  TLocatedTrailer located;
  const auto read = [&file](std::uint64_t offset, void* buffer, std::uint32_t count) {
    return file.Seek(offset) && file.Read(buffer, count);
  };
  if (!file.OpenToRead(self) || !file.Size(size) || !LocateSingleFileTrailer(size, read, located)) {
    return FailWithReason(kCannotReadText, self, file.Error());
  }
  if (located.Fault != TTrailerFault::kNone) {
    return FailForDamage(IsIncomplete(located.Fault));
  }
  // The parts end at the trailer; a signature may follow it.
  size = located.End;
  const TSingleFileTrailer& trailer = located.Trailer;
  const TSingleFilePart* checkedFirst[] = {&trailer.Info, &trailer.Data};
  for (const TSingleFilePart* part : checkedFirst) {
    const TPartCheck check = CheckPart(file, size, *part);
    if (check == TPartCheck::kReadFailed) {
      return FailWithReason(kCannotReadText, self, file.Error());
    }
    if (check != TPartCheck::kGood) {
      return FailForPart(check);
    }
  }

  TPrivateTempDir dir;
  if (!dir.Create()) {
    return false;
  }
  const TPath setup = dir.File(kSetupName);
  {
    TFile copy;
    if (!copy.Open(setup.CStr(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS)) {
      return FailWithReason(kCannotWriteText, setup.CStr(), copy.Error());
    }
    const TPartCheck check = CheckPart(file, size, trailer.Setup, &copy);
    if (check == TPartCheck::kReadFailed) {
      return FailWithReason(kCannotWriteText, setup.CStr(), file.Error());
    }
    if (check == TPartCheck::kWriteFailed) {
      return FailWithReason(kCannotWriteText, setup.CStr(), copy.Error());
    }
    if (check != TPartCheck::kGood) {
      return FailForPart(check);
    }
    if (!copy.Close()) {
      return FailWithReason(kCannotWriteText, setup.CStr(), copy.Error());
    }
  }
  // Open again, denying writers, and check again what will run: nothing
  // can change the copy between this check and the start of setup.
  TFile held;
  std::uint64_t heldSize = 0;
  if (!held.OpenToRead(setup.CStr()) || !held.Size(heldSize)) {
    return FailWithReason(kCannotWriteText, setup.CStr(), held.Error());
  }
  const TPartCheck again =
      heldSize != trailer.Setup.Size
          ? TPartCheck::kDamaged
          : CheckPart(held, heldSize, TSingleFilePart{0, trailer.Setup.Size, trailer.Setup.Crc});
  if (again == TPartCheck::kReadFailed) {
    return FailWithReason(kCannotWriteText, setup.CStr(), held.Error());
  }
  if (again != TPartCheck::kGood) {
    return FailWithReason(kCannotWriteText, setup.CStr(), ERROR_FILE_CORRUPT);
  }

  setupCommandLine.Clear();
  setupCommandLine.AddChar('"').Add(setup.CStr()).Add("\" /SL \"").Add(self).Add("\" ");
  setupCommandLine.AddNumber(trailer.Info.Offset).AddChar(' ').AddNumber(trailer.Data.Offset);
  setupCommandLine.AddChar(' ');
  AddOwnArguments();
  return RunAndWait(setup.CStr(), dir.Path(), code);
}

}  // namespace

// The lookup behind ProcAddress for the private directory's security
// functions (win/security_descriptor.cpp): the loader has not the Win32 layer's;
// a library comes by its full path from the system directory.
FARPROC LookUpProc(const char* module, const char* name) {
  const HMODULE handle = LoadSystemLibrary(module);  // stays loaded for the process
  return handle != nullptr ? GetProcAddress(handle, name) : nullptr;
}

}  // namespace qz

// The program's entry point, the one the linker looks for in a Windows
// program: the loader has no C runtime to start it.  It never returns.
extern "C" void WinMainCRTStartup();

extern "C" void WinMainCRTStartup() {
  // Libraries from the system directory only; nothing from the folder the
  // download sits in.
  qz::RestrictDllSearchToSystem();
  qz::ReadOwnOptions();
  if (qz::silent) {
    // No box of the system's either (a drive not ready, a file that cannot
    // be opened); setup inherits the mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  DWORD code = qz::kLoaderFailed;
  if (!qz::Run(code)) {
    code = qz::failureIsDamage ? qz::kFileDamaged : qz::kLoaderFailed;
    if (!qz::silent) {
      MessageBoxA(nullptr, qz::failureText.CStr(), qz::kCaption,
                  MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    }
    qz::LogFailure(code);
  }
  ExitProcess(code);
}
