/*
 * Wraps the system calls that change files, directories, the registry, INI files and links. Each
 * wrapper first asks QZ_FAULT_POINT about its operation; a nonzero answer is returned as the error
 * in the form that call uses, and the system is not called. Otherwise the arguments go to the ANSI
 * function or the COM object, except that renaming an open file first builds a native wide path.
 * Callers can therefore handle both kinds of failure in the same way.
 */
#include "win/system_calls.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "win/fault_point.h"
#include "win/proc_address.h"
#include "win/wide_text.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// Fails the call with `error` the way the system would: last error set.
BOOL Failed(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL SysCreateDirectory(const std::string& path) {
  if (const DWORD e = QZ_FAULT_POINT(kDirCreate, path)) {
    return Failed(e);
  }
  return CreateDirectoryA(path.c_str(), nullptr);
}

BOOL SysRemoveDirectory(const std::string& path) {
  if (const DWORD e = QZ_FAULT_POINT(kDirRemove, path)) {
    return Failed(e);
  }
  return RemoveDirectoryA(path.c_str());
}

BOOL SysDeleteFile(const std::string& path) {
  if (const DWORD e = QZ_FAULT_POINT(kDelete, path)) {
    return Failed(e);
  }
  return DeleteFileA(path.c_str());
}

// The fault point is given the destination, not the source. MoveFileA does not replace an existing
// destination.
BOOL SysMoveFile(const std::string& from, const std::string& to) {
  if (const DWORD e = QZ_FAULT_POINT(kMove, to)) {
    return Failed(e);
  }
  return MoveFileA(from.c_str(), to.c_str());
}

// An empty `to` asks for `from` to be deleted at the restart: it becomes a null destination, and
// the fault point is then given `from`. TRUE means that the operation was recorded, not that it
// has been done.
BOOL SysMoveFileAtRestart(const std::string& from, const std::string& to) {
  if (const DWORD e = QZ_FAULT_POINT(kMove, to.empty() ? from : to)) {
    return Failed(e);
  }
  using MoveFileExFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  const auto moveFileEx =
      RunningOnNT() ? ProcAddress<MoveFileExFn>("kernel32.dll", "MoveFileExA") : nullptr;
  if (moveFileEx == nullptr) {
    return Failed(ERROR_CALL_NOT_IMPLEMENTED);
  }
  return moveFileEx(from.c_str(), to.empty() ? nullptr : to.c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
}

BOOL SysProbeReplaceable(const std::string& path) {
  // Sharing everything keeps the probe from failing on the other openers'
  // account where they let the file be replaced; the 95 family refuses
  // FILE_SHARE_DELETE, which it does not know.
  const DWORD share =
      FILE_SHARE_READ | FILE_SHARE_WRITE | (RunningOnNT() ? FILE_SHARE_DELETE : DWORD{0});
  // OPEN_EXISTING neither creates nor truncates, so the probe leaves the contents alone. The
  // answer holds only for this moment, as another program may open the file right after. The
  // kFileCreate fault point applies here too.
  const HANDLE file = SysCreateFileForWriting(path, GENERIC_WRITE, share, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) {
    return FALSE;
  }
  CloseHandle(file);
  return TRUE;
}

namespace {

// FILE_RENAME_INFO and its class number, which the headers declare only for
// programs that require Windows Vista.
struct TRenameInfo {
  // The field order and natural alignment must match the system's structure: FileName starts at
  // byte 12 in a 32-bit program and at byte 20 in a 64-bit one.
  BOOL ReplaceIfExists;
  HANDLE RootDirectory;
  DWORD FileNameLength;  // in bytes, without a terminating zero
  WCHAR FileName[1];
};
constexpr int kFileRenameInfo = 3;
using TSetFileInformationByHandle = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);

TSetFileInformationByHandle SetInformationByHandle() {
  return RunningOnNT() ? ProcAddress<TSetFileInformationByHandle>("kernel32.dll",
                                                                  "SetFileInformationByHandle")
                       : nullptr;
}

// The name the file system gives `path` ("\\??\\C:\\..." or
// "\\??\\UNC\\server\\..."), empty for any other form of path.
std::wstring NativePathOf(const std::string& path) {
  std::wstring prefix;
  std::string rest;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    prefix = L"\\??\\";
    rest = path;
  } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' &&
             path[2] != '.' && path[2] != '\\') {
    prefix = L"\\??\\UNC\\";
    rest = path.substr(2);
  } else {
    return {};
  }
  const std::wstring wide = WideFromAnsi(rest);
  return wide.empty() ? std::wstring() : prefix + wide;
}

}  // namespace

// Tells only whether the function exists; SysRenameOpenFile still refuses a path that NativePathOf
// cannot translate.
bool CanRenameOpenFiles() {
  return SetInformationByHandle() != nullptr;
}

// The handle must have been opened with DELETE access, which the system requires for a rename.
BOOL SysRenameOpenFile(HANDLE file, const std::string& to) {
  if (const DWORD e = QZ_FAULT_POINT(kMove, to)) {
    return Failed(e);
  }
  const TSetFileInformationByHandle setInformation = SetInformationByHandle();
  const std::wstring name = NativePathOf(to);
  if (setInformation == nullptr || name.empty()) {
    return Failed(ERROR_CALL_NOT_IMPLEMENTED);
  }
  const std::size_t nameBytes = name.size() * sizeof(WCHAR);
  std::vector<unsigned char> buffer(offsetof(TRenameInfo, FileName) + nameBytes + sizeof(WCHAR));
  auto* info = reinterpret_cast<TRenameInfo*>(buffer.data());
  // An existing file at the new name makes the rename fail, as with SysMoveFile.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(name.begin(), name.end(), info->FileName);
  return setInformation(file, kFileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// `name` serves only the fault point; the handle alone selects the file. A null time leaves that
// time unchanged.
BOOL SysSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                    const FILETIME* written, [[maybe_unused]] const std::string& name) {
  if (const DWORD e = QZ_FAULT_POINT(kSetTime, name)) {
    return Failed(e);
  }
  return SetFileTime(file, created, accessed, written);
}

BOOL SysSetFileAttributes(const std::string& path, DWORD attributes) {
  if (const DWORD e = QZ_FAULT_POINT(kSetAttributes, path)) {
    return Failed(e);
  }
  return SetFileAttributesA(path.c_str(), attributes);
}

// Failure is INVALID_HANDLE_VALUE, not null, so callers must compare with that. `security` comes
// last here but before the disposition in CreateFileA.
HANDLE SysCreateFileForWriting(const std::string& path, DWORD access, DWORD share,
                               DWORD disposition, DWORD attributes, SECURITY_ATTRIBUTES* security) {
  if (const DWORD e = QZ_FAULT_POINT(kFileCreate, path)) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path.c_str(), access, share, security, disposition, attributes, nullptr);
}

// The registry functions return their error code directly, so the registry wrappers return the
// fault's code as the result and leave the last error alone.
LONG SysRegCreateKey(HKEY root, const std::string& subKey, REGSAM access, HKEY* key,
                     DWORD* disposition) {
  if (const DWORD e = QZ_FAULT_POINT(kRegCreate, subKey)) {
    return static_cast<LONG>(e);
  }
  return RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                         key, disposition);
}

// A null `name` means the key's default value. For string types `size` must count the terminating
// zero.
LONG SysRegSetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  if (const DWORD e = QZ_FAULT_POINT(kRegSet, name ? name : "")) {
    return static_cast<LONG>(e);
  }
  return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

// On NT the system refuses to delete a key that still has subkeys, so those must go first.
LONG SysRegDeleteKey(HKEY root, const std::string& subKey) {
  if (const DWORD e = QZ_FAULT_POINT(kRegDelete, subKey)) {
    return static_cast<LONG>(e);
  }
  return RegDeleteKeyA(root, subKey.c_str());
}

LONG SysRegDeleteValue(HKEY key, const std::string& name) {
  if (const DWORD e = QZ_FAULT_POINT(kRegDelete, name)) {
    return static_cast<LONG>(e);
  }
  return RegDeleteValueA(key, name.c_str());
}

// A null `value` deletes the key and a null `key` the whole section, which is why these stay
// pointers rather than strings.
BOOL SysWriteProfileString(const char* section, const char* key, const char* value,
                           const std::string& fileName) {
  if (const DWORD e = QZ_FAULT_POINT(kIniWrite, fileName)) {
    return Failed(e);
  }
  if (fileName.empty()) {
    return WriteProfileStringA(section, key, value);
  }
  return WritePrivateProfileStringA(section, key, value, fileName.c_str());
}

// COM reports errors as HRESULT, so a fault's code is wrapped: 5 becomes 0x80070005. TRUE makes
// the object take `path` as its current file.
HRESULT SysSaveLink(IPersistFile* file, const std::wstring& path) {
  if (const DWORD e = QZ_FAULT_POINT(kLinkSave, "")) {
    return HRESULT_FROM_WIN32(e);
  }
  return file->Save(path.c_str(), TRUE);
}

}  // namespace qz
