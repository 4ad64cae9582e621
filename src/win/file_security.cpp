/*
 * Turns a file's owner and DACL into plain facts that a rule can weigh without calling the system.
 * ReadFileSecurityFacts looks up the ADVAPI32 functions, copies the security descriptor into a
 * buffer, and has TSidKinds sort the owner's SID and then the SID of each ACE. A step that fails
 * returns the facts gathered so far, so the order in which they are filled in matters.
 */
#include "win/file_security.h"

#include <vector>

#include "win/handles.h"
#include "win/lead_bytes.h"
#include "win/proc_address.h"

namespace qz {
namespace {

using GetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR,
                                                DWORD, LPDWORD);
using GetSecurityDescriptorOwnerFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
using GetSecurityDescriptorDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, LPBOOL, PACL*, LPBOOL);
using GetAceFn = BOOL(WINAPI*)(PACL, DWORD, LPVOID*);
using EqualSidFn = BOOL(WINAPI*)(PSID, PSID);
using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

constexpr const char* kAdvapi = "advapi32.dll";

// `equal` must be set before Of is called. `user` may stay empty; the running user's SID then
// counts as skOther unless it is one of the two fixed SIDs.
struct TSidKinds {
  EqualSidFn equal = nullptr;
  // The SID pointer inside TOKEN_USER points into this same buffer, so the vector may be moved but
  // a copy would still point at the old bytes.
  std::vector<BYTE> user;  // TOKEN_USER of this process, empty when unknown

  // The fixed SIDs are tried first: for a process that runs as SYSTEM, its own SID gives skSystem
  // and not skRunningUser.
  TSidKind Of(PSID sid) const {
    // S-1-5-18 and S-1-5-32-544, compared by their bytes.
    static const BYTE kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    static const BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    if (equal(sid, const_cast<BYTE*>(kSystem))) {
      return TSidKind::skSystem;
    }
    if (equal(sid, const_cast<BYTE*>(kAdministrators))) {
      return TSidKind::skAdministrators;
    }
    if (!user.empty() && equal(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) {
      return TSidKind::skRunningUser;
    }
    return TSidKind::skOther;
  }
};

std::vector<BYTE> RunningUser() {
  const auto openToken = ProcAddress<OpenProcessTokenFn>(kAdvapi, "OpenProcessToken");
  const auto tokenInfo = ProcAddress<GetTokenInformationFn>(kAdvapi, "GetTokenInformation");
  HANDLE token = nullptr;
  if (openToken == nullptr || tokenInfo == nullptr ||
      !openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  // Closes the token on each return below.
  KernelHandle held(token);
  DWORD size = 0;
  // Called without a buffer only to learn the size; its failure is expected, and a size still 0
  // means there is nothing to read.
  tokenInfo(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !tokenInfo(token, TokenUser, user.data(), size, &size)) {
    return {};
  }
  return user;
}

bool VolumeKeepsAcls(const std::string& path) {
  // GetVolumeInformationA takes the root of a volume, not the path of a file. The lead bytes go
  // along so that double-byte characters in the path stay whole.
  const std::string root = VolumeRootOf(path, SystemLeadBytes());
  DWORD flags = 0;
  if (root.empty() ||
      !GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return true;
  }
  return (flags & FS_PERSISTENT_ACLS) != 0;
}

}  // namespace

TFileSecurityFacts ReadFileSecurityFacts(HANDLE file, const std::string& path) {
  TFileSecurityFacts facts;
  // Filled in first, so that every return below carries it.
  facts.persistentAcls = VolumeKeepsAcls(path);
  const auto getSecurity =
      ProcAddress<GetKernelObjectSecurityFn>(kAdvapi, "GetKernelObjectSecurity");
  const auto getOwner =
      ProcAddress<GetSecurityDescriptorOwnerFn>(kAdvapi, "GetSecurityDescriptorOwner");
  const auto getDacl =
      ProcAddress<GetSecurityDescriptorDaclFn>(kAdvapi, "GetSecurityDescriptorDacl");
  const auto getAce = ProcAddress<GetAceFn>(kAdvapi, "GetAce");
  TSidKinds kinds;
  kinds.equal = ProcAddress<EqualSidFn>(kAdvapi, "EqualSid");
  if (getSecurity == nullptr || getOwner == nullptr || getDacl == nullptr || getAce == nullptr ||
      kinds.equal == nullptr) {
    return facts;
  }
  const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  // Asks for the size only. A descriptor of 101 bytes then gets 26 DWORDs, which is 104 bytes.
  getSecurity(file, wanted, nullptr, 0, &size);
  // DWORD elements: the descriptor wants the alignment of its fields.
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (size == 0 || !getSecurity(file, wanted, buffer.data(), size, &size)) {
    return facts;
  }
  // `owner` and `dacl` will point into `buffer`, which must stay unchanged until the last ACE is
  // read.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!getOwner(buffer.data(), &owner, &defaulted) ||
      !getDacl(buffer.data(), &present, &dacl, &defaulted)) {
    return facts;
  }
  // Must come before the first call of Of, which compares against it.
  kinds.user = RunningUser();
  facts.owner = owner != nullptr ? kinds.Of(owner) : TSidKind::skOther;
  // A null DACL, like an absent one, lets everyone in, so both count as not present. An empty DACL
  // grants nobody access and stays present, with no entries.
  facts.daclPresent = present && dacl != nullptr;
  if (!facts.daclPresent) {
    return facts;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!getAce(dacl, i, &ace)) {
      // Overwrites an owner already sorted, so that a list cut short is not weighed together with
      // a known owner.
      facts.owner = TSidKind::skOther;  // a DACL that cannot be read through
      return facts;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    TAceFacts entry;
    entry.type = header->AceType;
    entry.flags = header->AceFlags;
    // Every ACE type the rule weighs by its SID has the layout of
    // ACCESS_ALLOWED_ACE: header, mask, SID.
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    entry.mask = allowed->Mask;
    // SidStart is only the first DWORD of the SID, which runs on past the structure, so its
    // address is passed and not its value.
    entry.sid = kinds.Of(const_cast<DWORD*>(&allowed->SidStart));
    facts.aces.push_back(entry);
  }
  return facts;
}

}  // namespace qz
