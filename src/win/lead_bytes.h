// The lead bytes of the system's ANSI code page, as the system reports
// them, for the path rules of the core that keep double-byte characters
// whole.
#pragma once

#include "core/text.h"

namespace qz {

// Asked once (IsDBCSLeadByte over the bytes 0x80..0xFF) and kept for the
// rest of the run.
const TLeadBytes& SystemLeadBytes();

}  // namespace qz
