/*
 * Works on facts and texts alone and asks the system nothing. One function walks the owner and the
 * ACEs and stops at the first sign that somebody else has a changing right; the other cuts a full
 * path down to its volume root.
 */
#include "core/file_protection.h"

#include "core/text.h"

namespace qz {
namespace {

constexpr std::uint8_t kAccessAllowed = 0;          // ACCESS_ALLOWED_ACE_TYPE
constexpr std::uint8_t kAccessAllowedObject = 5;    // ACCESS_ALLOWED_OBJECT_ACE_TYPE
constexpr std::uint8_t kAccessAllowedCallback = 9;  // ACCESS_ALLOWED_CALLBACK_ACE_TYPE
constexpr std::uint8_t kAccessAllowedCallbackObject = 11;
constexpr std::uint8_t kInheritOnly = 0x08;  // INHERIT_ONLY_ACE

// The default of both SID fields is skOther, so a SID that nobody filled in counts as somebody
// else.
bool Trusted(TSidKind sid) {
  return sid != TSidKind::skOther;
}

}  // namespace

bool OthersMayChange(const TFileSecurityFacts& facts) {
  if (!facts.persistentAcls) {
    return false;
  }
  if (!Trusted(facts.owner) || !facts.daclPresent) {
    return true;
  }
  // A DACL that is present but empty grants nothing, so the loop does not run and the answer is
  // false.
  for (const TAceFacts& ace : facts.aces) {
    if ((ace.flags & kInheritOnly) != 0 || (ace.mask & kChangingRights) == 0) {
      continue;
    }
    switch (ace.type) {
      case kAccessAllowed:
      case kAccessAllowedCallback:
        if (!Trusted(ace.sid)) {
          return true;
        }
        break;
      case kAccessAllowedObject:
      case kAccessAllowedCallbackObject:
        return true;
      default:
        break;  // denials, audits, labels
    }
  }
  return false;
}

std::string VolumeRootOf(const std::string& path, const TLeadBytes& lead) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    return path.substr(0, 3);
  }
  if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') {
    return std::string();
  }
  const std::size_t server = FindBackslash(path, 2, lead);
  // A backslash at 2 means an empty server name, as in "\\\x".
  if (server == std::string::npos || server == 2) {
    return std::string();
  }
  const std::size_t share = FindBackslash(path, server + 1, lead);
  if (share == server + 1 || server + 1 == path.size()) {
    return std::string();  // no share name
  }
  // For "\\srv\data\f" server is 5 and share is 10, which gives "\\srv\data\".
  return (share == std::string::npos ? path : path.substr(0, share)) + "\\";
}

}  // namespace qz
