// Starting the run items: the command line as the program sees it, waiting
// or not, and the box for a program that cannot be started.
#include "setup/run_programs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "install_test_support.h"
#include "win/handles.h"

namespace qz {
namespace {

using test::BesideMe;
using test::BoxRecorder;
using test::FileThere;
using test::ReadFileText;
using test::ScratchDir;

// The started program inherits this process's environment, so setting QZ_MARKER here tells each
// copy of the marker program where to write its command line.
class StartProgramTest : public ::testing::Test {
 protected:
  StartProgramTest() {
    CreateDirectoryA(spaced_.c_str(), nullptr);
    CopyFileA(BesideMe("qz_run_marker.exe").c_str(), program_.c_str(), FALSE);
    SetEnvironmentVariableA("QZ_MARKER", marker_.c_str());
  }
  ~StartProgramTest() override {
    // The variables belong to the whole process and would otherwise reach programs started by
    // later tests.
    SetEnvironmentVariableA("QZ_MARKER", nullptr);
    SetEnvironmentVariableA("QZ_MARKER_EVENT", nullptr);
  }

  // Must stay the first member: the paths below are built from it in declaration order.
  ScratchDir dir_{"runitems"};
  const std::string spaced_ = dir_ / "带 空格";
  const std::string program_ = spaced_ + "\\marker.exe";
  const std::string marker_ = dir_ / "marker.txt";
  BoxRecorder boxes_;
};

// The path is quoted when it holds a blank; one blank always follows it.
TEST_F(StartProgramTest, WaitsAndPassesTheCommandLine) {
  struct Case {
    std::string path, arguments, commandLine;
  } cases[] = {
      {program_, "/a \"b c\"", "\"" + program_ + "\" /a \"b c\""},
      {program_, "", "\"" + program_ + "\" "},
      {dir_ / "plain.exe", "x", dir_ / "plain.exe x"},
  };
  // This path is expected back without quotes, so the scratch folder's own path must hold no
  // blank.
  CopyFileA(program_.c_str(), (dir_ / "plain.exe").c_str(), FALSE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // A marker left by the previous case could otherwise pass for this one's output.
    DeleteFileA(marker_.c_str());
    StartProgram(c.path, c.arguments, true);
    EXPECT_EQ(ReadFileText(marker_), c.commandLine) << "written before StartProgram returned";
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(StartProgramTest, WithoutWaitReturnsWhileTheProgramRuns) {
  const std::string name = "QzMarkerGo" + std::to_string(GetCurrentProcessId());
  // Created before the start, because the program only opens the event and goes straight on if it
  // is not there.
  KernelHandle go(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  SetEnvironmentVariableA("QZ_MARKER_EVENT", name.c_str());
  StartProgram(program_, "", false);
  // Had StartProgram waited, the program's own wait would have run out after 30 s and the file
  // would exist by now.
  EXPECT_FALSE(FileThere(marker_)) << "the program is still waiting for the event";
  SetEvent(go.Get());
  // Polls for at most 600 * 50 ms = 30 s.
  for (int i = 0; i < 600 && !FileThere(marker_); ++i) {
    Sleep(50);
  }
  EXPECT_TRUE(FileThere(marker_));
}

TEST_F(StartProgramTest, ProgramThatCannotStartIsReported) {
  const std::string missing = dir_ / "没有.exe";
  StartProgram(missing, "/x", true);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "不能运行可执行文件:\r\n" + missing + " /x\r\n\r\nError #2: " +
                                      SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(boxes_.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  // An empty text would match itself in the comparison above and prove nothing.
  EXPECT_FALSE(SystemErrorText(ERROR_FILE_NOT_FOUND).empty());
}

}  // namespace
}  // namespace qz
