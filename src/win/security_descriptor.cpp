#include "win/security_descriptor.h"

#include "win/proc_address.h"

namespace qz {
namespace {

// Nothing here uses the C or C++ run-time library: the loader calls it.

// Well-known SIDs laid out as the system's SID structure, with room for
// two sub-authorities: S-1-5-18 (LocalSystem), S-1-5-32-544
// (BUILTIN\Administrators), S-1-5-32-545 (BUILTIN\Users).
struct TWellKnownSid {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[2];
};
const TWellKnownSid kSystemSid = {SID_REVISION, 1, {SECURITY_NT_AUTHORITY}, {18, 0}};
const TWellKnownSid kAdministratorsSid = {SID_REVISION, 2, {SECURITY_NT_AUTHORITY}, {32, 544}};
const TWellKnownSid kUsersSid = {SID_REVISION, 2, {SECURITY_NT_AUTHORITY}, {32, 545}};

PSID Sid(const TWellKnownSid& sid) {
  return const_cast<TWellKnownSid*>(&sid);
}

using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using EqualSidFn = BOOL(WINAPI*)(PSID, PSID);
using InitializeAclFn = BOOL(WINAPI*)(PACL, DWORD, DWORD);
using AddAccessAllowedAceFn = BOOL(WINAPI*)(PACL, DWORD, DWORD, PSID);
using GetAceFn = BOOL(WINAPI*)(PACL, DWORD, LPVOID*);
using InitializeSecurityDescriptorFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD);
using SetSecurityDescriptorDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);
using SetSecurityDescriptorOwnerFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID, BOOL);
using SetSecurityDescriptorControlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR,
                                                     SECURITY_DESCRIPTOR_CONTROL,
                                                     SECURITY_DESCRIPTOR_CONTROL);

constexpr const char* kAdvapi = "advapi32.dll";

bool NotImplemented() {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return false;
}

// The SID new objects of this process get as their owner, copied to `sid`
// (kMaxSidSize bytes).
bool DefaultOwner(BYTE* sid) {
  const auto openToken = ProcAddress<OpenProcessTokenFn>(kAdvapi, "OpenProcessToken");
  const auto tokenInfo = ProcAddress<GetTokenInformationFn>(kAdvapi, "GetTokenInformation");
  if (openToken == nullptr || tokenInfo == nullptr) {
    return NotImplemented();
  }
  HANDLE token = nullptr;
  if (!openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  // TOKEN_OWNER points into the same buffer, at the SID behind it.
  union {
    TOKEN_OWNER owner;
    BYTE bytes[sizeof(TOKEN_OWNER) + TRestrictedSecurity::kMaxSidSize];
  } info;
  DWORD size = 0;
  const BOOL got = tokenInfo(token, TokenOwner, &info, sizeof info, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!got) {
    SetLastError(error);
    return false;
  }
  const auto* from = static_cast<const BYTE*>(info.owner.Owner);
  // Revision, count, authority (8 bytes), then the sub-authorities.
  const DWORD length = 8 + 4 * DWORD{from[1]};
  if (length > TRestrictedSecurity::kMaxSidSize) {
    SetLastError(ERROR_INVALID_SID);
    return false;
  }
  for (DWORD i = 0; i < length; ++i) {
    sid[i] = from[i];
  }
  return true;
}

struct TGrant {
  PSID sid;
  DWORD rights;
};

// Fills `acl` (kAclSize bytes) with `count` grants, each with `aceFlags`.
bool BuildAcl(PACL acl, const TGrant* grants, DWORD count, BYTE aceFlags) {
  const auto initAcl = ProcAddress<InitializeAclFn>(kAdvapi, "InitializeAcl");
  const auto addAce = ProcAddress<AddAccessAllowedAceFn>(kAdvapi, "AddAccessAllowedAce");
  const auto getAce = ProcAddress<GetAceFn>(kAdvapi, "GetAce");
  if (initAcl == nullptr || addAce == nullptr || getAce == nullptr) {
    return NotImplemented();
  }
  if (!initAcl(acl, TRestrictedSecurity::kAclSize, ACL_REVISION)) {
    return false;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!addAce(acl, ACL_REVISION, grants[i].rights, grants[i].sid)) {
      return false;
    }
    // AddAccessAllowedAceEx, which takes the flags, came with Windows
    // 2000; the header of the ACE just added takes them on every NT.
    void* ace = nullptr;
    if (!getAce(acl, i, &ace)) {
      return false;
    }
    static_cast<ACE_HEADER*>(ace)->AceFlags = aceFlags;
  }
  return true;
}

}  // namespace

bool TRestrictedSecurity::Build(Kind kind) {
  const auto initSd =
      ProcAddress<InitializeSecurityDescriptorFn>(kAdvapi, "InitializeSecurityDescriptor");
  const auto setDacl =
      ProcAddress<SetSecurityDescriptorDaclFn>(kAdvapi, "SetSecurityDescriptorDacl");
  const auto setOwner =
      ProcAddress<SetSecurityDescriptorOwnerFn>(kAdvapi, "SetSecurityDescriptorOwner");
  const auto equalSid = ProcAddress<EqualSidFn>(kAdvapi, "EqualSid");
  // Windows 2000 and later; before, an explicit DACL is never merged with
  // the parent's.
  const auto setControl =
      ProcAddress<SetSecurityDescriptorControlFn>(kAdvapi, "SetSecurityDescriptorControl");
  if (initSd == nullptr || setDacl == nullptr || setOwner == nullptr || equalSid == nullptr) {
    return NotImplemented();
  }
  if (!initSd(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) {
    return false;
  }
  TGrant grants[3] = {
      {Sid(kSystemSid), FILE_ALL_ACCESS}, {Sid(kAdministratorsSid), FILE_ALL_ACCESS}, {nullptr, 0}};
  DWORD count = 3;
  BYTE aceFlags = 0;
  if (kind == Kind::kPrivateFolder) {
    if (!DefaultOwner(owner_)) {
      return false;
    }
    grants[2] = {owner_, FILE_ALL_ACCESS};
    // An elevated administrator's new objects belong to the group: no
    // grant twice.
    if (equalSid(owner_, Sid(kSystemSid)) || equalSid(owner_, Sid(kAdministratorsSid))) {
      count = 2;
    }
    aceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  } else {
    grants[2] = {Sid(kUsersSid), FILE_GENERIC_READ};
    if (!setOwner(&descriptor_, Sid(kAdministratorsSid), FALSE)) {
      return false;
    }
  }
  if (!BuildAcl(&acl_.header, grants, count, aceFlags) ||
      !setDacl(&descriptor_, TRUE, &acl_.header, FALSE)) {
    return false;
  }
  return setControl == nullptr ||
         setControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != FALSE;
}

void TRestrictedSecurity::DropOwner() {
  const auto setOwner =
      ProcAddress<SetSecurityDescriptorOwnerFn>(kAdvapi, "SetSecurityDescriptorOwner");
  if (setOwner != nullptr) {
    setOwner(&descriptor_, nullptr, FALSE);
  }
}

BOOL CreatePrivateDirectory(const char* path) {
  if ((GetVersion() & 0x80000000u) != 0) {
    return CreateDirectoryA(path, nullptr);  // the Windows 95 family
  }
  TRestrictedSecurity security;
  if (!security.Build(TRestrictedSecurity::Kind::kPrivateFolder)) {
    return FALSE;
  }
  SECURITY_ATTRIBUTES attributes;
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = security.Descriptor();
  attributes.bInheritHandle = FALSE;
  return CreateDirectoryA(path, &attributes);
}

}  // namespace qz
