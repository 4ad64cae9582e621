/*
 * Collects, on first use, the bytes that begin a double-byte character.
 */
#include "win/lead_bytes.h"

#include <windows.h>

namespace qz {
namespace {

TLeadBytes AskSystem() {
  TLeadBytes lead;
  // Wider than a byte, because a byte could never pass 0xFF and end the loop.
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
      lead.Add({static_cast<unsigned char>(c), static_cast<unsigned char>(c)});
    }
  }
  return lead;
}

}  // namespace

const TLeadBytes& SystemLeadBytes() {
  static const TLeadBytes lead = AskSystem();
  return lead;
}

}  // namespace qz
