// The version of a Windows program or library: the fixed part of the
// version resource of a PE file (32-bit PE32 and 64-bit PE32+ images).
#pragma once

#include <cstdint>
#include <optional>

#include "core/format/stream.h"

namespace qz {

// File version of VS_FIXEDFILEINFO: major in the high word of MS, minor in
// its low word; release and build in LS.
struct TPeVersion {
  std::uint32_t VersionMS;
  std::uint32_t VersionLS;
};

// Reads the file version from the RT_VERSION resource of the PE image in
// `file`.  Nothing when the file is not a PE image, has no version resource,
// or any offset or size of the way there points outside the file or its
// section (such a file is treated like one without a version).  Only
// EInOutError of `file` itself passes through.
std::optional<TPeVersion> ReadPeVersion(SeekableSource& file);

}  // namespace qz
