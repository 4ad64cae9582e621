// The run log of /LOG=: a plain text file in the system code page, one
// entry a line with the local date and time, CR LF.  Every entry reaches
// the file at once (nothing is buffered in the program), so a run that is
// killed keeps what it wrote, and others may read the file during the run.
// Writing never fails the run: a log that cannot be written is closed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qz {

class WinFile;

class TRunLog {
 public:
  TRunLog();
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Creates (or replaces) `fileName`; raises the system's error when it
  // cannot be created.
  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Appends one entry; does nothing while no log is open.
  void Write(std::string_view text);

  // The first entries of a run: "`program` <version> started: <command
  // line>", the Windows version (and WoW64), whether the process is
  // elevated and has administrator rights.
  void WriteHeader(std::string_view program);

 private:
  std::unique_ptr<WinFile> file_;
};

// The run log of the process (setup's or the uninstaller's).
TRunLog& RunLog();

}  // namespace qz
