// qzsetup's single setup files: `build ... --single-file NAME.EXE` and
// `inspect single FILE`.
#pragma once

#include <string>

#include "builder.h"

namespace qz::tool {

// Builds the setup of `options` (one data disk) and writes it as the single
// file `name` in options.OutDir: the loader, the setup program, the file
// data and the setup information behind each other with the trailer at the
// end.  No SETUP.0, SETUP.n or SETUP.EXE is written.  Needs the setup
// program (options.SetupExe) and `loader`.  Like Build, a failure leaves
// OutDir as it was.  Raises qz::Exception.
TBuildSummary BuildSingleFile(const TBuildOptions& options, const std::string& name,
                              const std::string& loader, const TBuildProgress& progress);

// Checks a single setup file: its trailer, the checksum of each part, the
// setup information and every file's data.  Writes JSON on stdout and
// reports damage on stderr; returns 0 when everything is valid, 1 on damage.
int InspectSingleFile(const std::string& path);

}  // namespace qz::tool
