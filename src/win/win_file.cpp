/*
 * Wraps one Win32 file handle so that failures throw instead of returning codes: the GetLastError
 * of a failing call goes through ThrowInOutError, which pairs the code with its text. The
 * constructor turns the Mode into access, sharing and disposition. Read, Write, Seek and Position
 * then share the one file pointer of the handle, so a read after a write goes on where the write
 * stopped.
 */
#include "win/win_file.h"

#include "core/format/errors.h"
#include "win/fault_point.h"
#include "win/in_out_error_text.h"
#include "win/system_calls.h"

namespace qz {

std::string InOutErrorText(DWORD code) {
  if (const char* text = NamedInOutErrorText(code)) {
    return text;
  }
  return kInOutErrorPrefix + std::to_string(code);
}

void ThrowInOutError(DWORD code) {
  throw EInOutError(InOutErrorText(code), static_cast<int>(code));
}

namespace {

[[noreturn]] void ThrowLastError() {
  ThrowInOutError(GetLastError());
}

}  // namespace

WinFile::WinFile(const std::string& path, Mode mode, PSECURITY_DESCRIPTOR security) : name_(path) {
  const bool read = mode == Mode::kReadShareRead;
  const bool create =
      mode == Mode::kCreate || mode == Mode::kCreateNew || mode == Mode::kCreateShared;
  // kCreate and kCreateNew let nobody else open the file; the other three modes let others read
  // it.
  const DWORD share = create && mode != Mode::kCreateShared ? 0 : FILE_SHARE_READ;
  const DWORD disposition = mode == Mode::kCreateNew ? CREATE_NEW
                            : create                 ? CREATE_ALWAYS
                                                     : OPEN_EXISTING;
  if (read) {
    handle_ = FileHandle(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  } else {
    // SysRenameOpenFile needs DELETE access on the handle, so kCreateNew asks for it where such
    // renames work.
    const DWORD access = GENERIC_READ | GENERIC_WRITE |
                         (mode == Mode::kCreateNew && CanRenameOpenFiles() ? DELETE : 0);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    handle_ =
        FileHandle(SysCreateFileForWriting(path, access, share, disposition, FILE_ATTRIBUTE_NORMAL,
                                           security != nullptr ? &attributes : nullptr));
  }
  if (!handle_) {
    ThrowLastError();
  }
}

std::size_t WinFile::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    // ReadFile counts in 32 bits, so a large request goes in pieces of 0x10000000 bytes (256 MiB):
    // 600 MiB as 256, 256 and 88.
    const DWORD chunk = static_cast<DWORD>(count - total > 0x10000000 ? 0x10000000 : count - total);
    DWORD got = 0;
    if (!ReadFile(handle_.Get(), out + total, chunk, &got, nullptr)) {
      ThrowLastError();
    }
    if (got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

std::uint64_t WinFile::Size() {
  DWORD high = 0;
  const DWORD low = GetFileSize(handle_.Get(), &high);
  // 0xFFFFFFFF is also a valid low half, as in a size of 0x1FFFFFFFF, so the last error decides.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    ThrowLastError();
  }
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void WinFile::Seek(std::uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  // Cleared first: a stale error would turn a valid low half of 0xFFFFFFFF into a failure.
  SetLastError(NO_ERROR);
  const DWORD low =
      SetFilePointer(handle_.Get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    ThrowLastError();
  }
}

std::uint64_t WinFile::Position() {
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_.Get(), 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    ThrowLastError();
  }
  return (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
}

void WinFile::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(count > 0x10000000 ? 0x10000000 : count);
    DWORD written = 0;
    if (const DWORD e = QZ_FAULT_POINT(kFileWrite, name_)) {
      SetLastError(e);
      ThrowLastError();
    }
    if (!WriteFile(handle_.Get(), in, chunk, &written, nullptr)) {
      ThrowLastError();
    }
    // A success that wrote nothing would repeat forever; it is reported as a full disk.
    if (written == 0) {
      throw EInOutError(InOutErrorText(ERROR_DISK_FULL), ERROR_DISK_FULL);
    }
    in += written;
    count -= written;
  }
}

void WinFile::Flush() {
  if (!FlushFileBuffers(handle_.Get())) {
    ThrowLastError();
  }
}

void WinFile::Close() {
  // Detached before closing, so the destructor does not close the handle again even when this
  // fails.
  if (handle_ && !CloseHandle(handle_.Detach())) {
    ThrowLastError();
  }
}

}  // namespace qz
