// The test Program Manager (tools/progman, qzprogman.exe named by
// QZ_PROGMAN_EXE) for one test: started with a state file, a log and a
// ready event, and ended at the end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qz {
namespace test {

inline std::string TempDir() {
  char buf[MAX_PATH] = {};
  GetTempPathA(sizeof buf, buf);
  return buf;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One qzprogman.exe for the test, started with a state file, a log and a
// ready event, and ended at the end (by posting WM_QUIT to its main thread;
// it is killed only when it does not end).
class TestProgman {
 public:
  explicit TestProgman(bool silent = false) {
    const char* exe = std::getenv("QZ_PROGMAN_EXE");
    if (exe == nullptr) {
      ADD_FAILURE() << "QZ_PROGMAN_EXE is not set";
      return;
    }
    const std::string dir = TempDir();
    state_ = dir + "qzprogman.state";
    log_ = dir + "qzprogman.log";
    DeleteFileA(state_.c_str());
    DeleteFileA(log_.c_str());
    const std::string eventName = "QzProgmanReady" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    std::string cmd = "\"" + std::string(exe) + "\" --state \"" + state_ + "\" --log \"" + log_ +
                      "\" --ready " + eventName + (silent ? " --silent" : "");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi_)) {
      ADD_FAILURE() << "cannot start " << cmd << ": " << GetLastError();
    } else {
      HANDLE waits[2] = {ready, pi_.hProcess};
      EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0)
          << "qzprogman did not get ready";
    }
    CloseHandle(ready);
  }
  ~TestProgman() { Stop(); }
  TestProgman(const TestProgman&) = delete;
  TestProgman& operator=(const TestProgman&) = delete;

  void Stop() {
    if (pi_.hProcess == nullptr) {
      return;
    }
    PostThreadMessageA(pi_.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "qzprogman did not end";
      TerminateProcess(pi_.hProcess, 1);
      WaitForSingleObject(pi_.hProcess, 5000);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
    pi_ = {};
  }
  std::string State() const { return ReadFile(state_); }
  std::string Log() const { return ReadFile(log_); }

 private:
  std::string state_, log_;
  PROCESS_INFORMATION pi_ = {};
};

}  // namespace test
}  // namespace qz
