// Programs started at the end of the installation: the run items and the
// README file.
#pragma once

#include <windows.h>

#include <string>

namespace qz {

// Starts `path` with `arguments` (command line: the path, quoted when it
// holds a blank, one blank, the arguments).  A program that cannot be
// started is reported in a box, and the caller goes on.  With `wait` the
// call returns when the program has ended, handling window messages
// meanwhile.
void StartProgram(const std::string& path, const std::string& arguments, bool wait);

// Starts every run item of the setup in file order, waiting for those
// without rnNoWait.
void StartRunItems();

// Opens `fileName` through the shell's default verb, shown normally, with
// `owner` as the owner of what the shell shows; a failure is reported in a
// box.
void OpenReadme(HWND owner, const std::string& fileName);

// The system's text for error `code`, without the line break and full stop
// at its end.
std::string SystemErrorText(DWORD code);

}  // namespace qz
