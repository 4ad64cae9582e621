#include "engine/run_log.h"

#include <windows.h>

#include <exception>

#include "core/unattended.h"
#include "win/win_file.h"

namespace qz {

TRunLog::TRunLog() = default;
TRunLog::~TRunLog() = default;

void TRunLog::Open(const std::string& fileName) {
  file_ = std::make_unique<WinFile>(fileName, WinFile::Mode::kCreate);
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
