// The lead bytes of three code pages as the system reports them, for the
// tables of the path rules: 936 (GBK), 1252 (single-byte) and 932 (Shift
// JIS, whose 0xA0..0xDF are single characters).
#pragma once

#include "core/text.h"

namespace qz::testing {

inline const TLeadBytes kCp936{{0x81, 0xFE}};
inline const TLeadBytes kCp1252;
inline const TLeadBytes kCp932{{0x81, 0x9F}, {0xE0, 0xFC}};

}  // namespace qz::testing
