// The system calls of the installation and of its undo playback that change
// files, directories and the registry, one thin function each.  They behave
// as the Win32 call they wrap (same result, the error in GetLastError or as
// the returned code); test builds can make any of them fail (fault_seam.h).
#pragma once

#include <windows.h>

#include <objidl.h>

#include <string>

namespace qz {

BOOL SysCreateDirectory(const std::string& path);
BOOL SysRemoveDirectory(const std::string& path);
BOOL SysDeleteFile(const std::string& path);
BOOL SysMoveFile(const std::string& from, const std::string& to);
// MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT and MOVEFILE_REPLACE_EXISTING:
// at the next restart `from` replaces `to`, or is deleted when `to` is
// empty.  The NT family only: the function is looked up, since Windows 95
// has it as a stub that fails; where it is missing the call fails with
// ERROR_CALL_NOT_IMPLEMENTED.
BOOL SysMoveFileAtRestart(const std::string& from, const std::string& to);
// Opens the existing file `path` for writing, changing nothing, and closes
// it again: whether it could be replaced now.  Fails with the error of the
// opening, ERROR_SHARING_VIOLATION for a file that a program holds open or
// runs from (on NT such a file can still be renamed, though not deleted).
BOOL SysProbeReplaceable(const std::string& path);
// The errors that say a file is in use (or locked against this program):
// it cannot be replaced now, only at the next restart.
inline bool IsInUseError(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}
// Renames the open file `file` to the full path `to` through its handle
// (opened with DELETE access; an existing `to` is not replaced), which spares
// the system the opening and closing MoveFileA does around the same rename.
// Fails with ERROR_CALL_NOT_IMPLEMENTED where that is not possible
// (CanRenameOpenFiles false, or `to` neither a drive nor a UNC path): the
// caller then closes the file and moves it by name.
BOOL SysRenameOpenFile(HANDLE file, const std::string& to);
// True where files can be renamed through their handles: the NT family with
// SetFileInformationByHandle (Windows Vista and later).
bool CanRenameOpenFiles();
// `name`, where the caller knows it, names the file to the fault seam.
BOOL SysSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                    const FILETIME* written, const std::string& name = std::string());
BOOL SysSetFileAttributes(const std::string& path, DWORD attributes);
// CreateFileA for writing (the kinds of opening that may change the file);
// `security` as CreateFileA takes it.
HANDLE SysCreateFileForWriting(const std::string& path, DWORD access, DWORD share,
                               DWORD disposition, DWORD attributes,
                               SECURITY_ATTRIBUTES* security = nullptr);

// RegCreateKeyExA of a non-volatile key; `disposition`, when given, tells
// whether the key was created or opened.
LONG SysRegCreateKey(HKEY root, const std::string& subKey, REGSAM access, HKEY* key,
                     DWORD* disposition = nullptr);
LONG SysRegSetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size);
LONG SysRegDeleteKey(HKEY root, const std::string& subKey);
LONG SysRegDeleteValue(HKEY key, const std::string& name);

// WritePrivateProfileStringA, or WriteProfileStringA (WIN.INI) when
// `fileName` is empty; a null key or value deletes as those calls do.
BOOL SysWriteProfileString(const char* section, const char* key, const char* value,
                           const std::string& fileName);

// IPersistFile::Save of a shell link, remembering the file.
HRESULT SysSaveLink(IPersistFile* file, const std::wstring& path);

}  // namespace qz
