// Whether a file that an administrator's program is about to trust can have
// been changed by somebody else: the rule over its owner and its DACL, read
// by the Win32 layer (win/security.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"

namespace qz {

// Who a SID is, as far as the rule cares.
enum class TSidKind : std::uint8_t {
  skSystem,          // S-1-5-18
  skAdministrators,  // S-1-5-32-544
  skRunningUser,     // the user of the process that asks
  skOther,
};

// One ACE of the DACL as the system stores it.
struct TAceFacts {
  std::uint8_t type = 0;   // ACCESS_ALLOWED_ACE_TYPE, ACCESS_DENIED_ACE_TYPE, ...
  std::uint8_t flags = 0;  // OBJECT_INHERIT_ACE, INHERIT_ONLY_ACE, ...
  std::uint32_t mask = 0;
  TSidKind sid = TSidKind::skOther;
};

struct TFileSecurityFacts {
  bool persistentAcls = false;  // the volume keeps ACLs (NTFS; not FAT)
  bool daclPresent = false;     // a DACL that is not null
  TSidKind owner = TSidKind::skOther;
  std::vector<TAceFacts> aces;
};

// The rights that change a file's contents, or let their holder give
// himself that right (generic rights included, as they stand in an ACE).
inline constexpr std::uint32_t kChangingRights = 0x0002u         // FILE_WRITE_DATA
                                                 | 0x0004u       // FILE_APPEND_DATA
                                                 | 0x00040000u   // WRITE_DAC
                                                 | 0x00080000u   // WRITE_OWNER
                                                 | 0x10000000u   // GENERIC_ALL
                                                 | 0x40000000u;  // GENERIC_WRITE

// True when somebody besides SYSTEM, the Administrators group and the
// user who asks can change the file.  A volume without ACLs answers false:
// there is nothing to tell.  Otherwise the owner (who may always rewrite
// the DACL) must be one of the three, the DACL must be there (a null DACL
// lets everybody in), and no grant of a changing right that applies to the
// file itself (not inherit-only) may name anybody else.  Denials are not
// weighed: a grant that a denial in front of it cancels still counts.
// Object ACEs, which carry GUIDs before their SID, count as grants to
// somebody else.
bool OthersMayChange(const TFileSecurityFacts& facts);

// The root of the volume of the full path `path`, with its backslash:
// "C:\" or "\\server\share\"; empty for anything else.
std::string VolumeRootOf(const std::string& path, const TLeadBytes& lead);

}  // namespace qz
