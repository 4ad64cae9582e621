// The environment and the program's command line.
#pragma once

#include <string>

namespace qz {

// The value of an environment variable; empty when it is not set or empty.
std::string ReadEnvironmentVar(const std::string& name);

// The command line without the program name (GetCommandLineA).
std::string CommandLineTail();

// Number of parameters behind the program name, up to the first empty one.
int CommandParamCount();

// Index 0: the full path of the program's own file.  Index >= 1: that
// parameter of the command line, empty when there are fewer.
std::string CommandParam(int index);

}  // namespace qz
