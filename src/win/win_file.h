// Files through the Win32 API, as byte sources and sinks for the formats.
// Failures raise EInOutError with the run-time library's texts ("File not
// found", "File access denied", "I/O error 32", ...), which the program
// shows as they are.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/format/stream.h"
#include "win/handles.h"

namespace qz {

// The text for a Win32 error code, as the run-time library words it.
std::string InOutErrorText(DWORD code);

// Raises EInOutError with that text and the code.
[[noreturn]] void ThrowInOutError(DWORD code);

class WinFile : public SeekableSource, public ByteSink {
 public:
  enum class Mode {
    kReadShareRead,  // read; others may read but not write
    kCreate,         // write a new file (an existing one is replaced)
    kCreateNew,      // write a new file; fails when the name exists; where
                     // CanRenameOpenFiles, it may be renamed while open
    kUpdate,         // read and write an existing file; others may read
    kCreateShared,   // write a new file (an existing one is replaced); others
                     // may read it while it is written
  };
  // `security`, when given, is the security descriptor of a file that
  // kCreate or kCreateNew makes (a file that kCreate replaces keeps its
  // own).
  WinFile(const std::string& path, Mode mode, PSECURITY_DESCRIPTOR security = nullptr);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Size() override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Position() override;
  void Write(const void* buffer, std::size_t count) override;
  // Makes what was written reach the disk before returning.
  void Flush();
  // Closes the file; raises when closing fails (the destructor closes
  // silently when this was not called).
  void Close();
  HANDLE Handle() const { return handle_.Get(); }

 private:
  FileHandle handle_;
  std::string name_;  // as opened; the subject of a write's fault point
};

}  // namespace qz
