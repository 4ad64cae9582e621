// The security descriptors the programs give what they create on Windows
// NT: private folders (the temporary folders of the loader and of setup,
// where the programs that run elevated put the files they start and load),
// and files that only administrators may change (the uninstall log of an
// administrator's installation).
#pragma once

#include <windows.h>

namespace qz {

// A security descriptor built in place; it points into the object, which is
// therefore neither copied nor moved.  Every security function is looked up
// at run time (qz::ProcAddress): the 95 family has none of them.
class TRestrictedSecurity {
 public:
  enum class Kind {
    // Full control for SYSTEM, the Administrators group and the default
    // owner of the process's new objects (an elevated administrator's is
    // the Administrators group, anyone else's is himself), nobody else;
    // each grant inherited by the files and folders made inside.
    kPrivateFolder,
    // Owned by the Administrators group; full control for SYSTEM and the
    // Administrators group, reading for the Users group; nothing inherited
    // into it.
    kAdministratorsFile,
  };

  TRestrictedSecurity() = default;
  TRestrictedSecurity(const TRestrictedSecurity&) = delete;
  TRestrictedSecurity& operator=(const TRestrictedSecurity&) = delete;

  // Builds the descriptor; false when a security function is missing
  // (ERROR_CALL_NOT_IMPLEMENTED) or fails (GetLastError tells why).  Where
  // the system knows inheritance from the parent (Windows 2000 and later)
  // the DACL is protected, so nothing of the parent's is added; NT 3.51
  // and 4.0 lack SetSecurityDescriptorControl and take an explicit DACL as
  // it is anyway.
  bool Build(Kind kind);
  // Leaves the owner to the system's default (for a process that may not
  // make the Administrators group an owner).
  void DropOwner();
  PSECURITY_DESCRIPTOR Descriptor() { return &descriptor_; }

  // Room for a SID of the most sub-authorities (SECURITY_MAX_SID_SIZE).
  static constexpr DWORD kMaxSidSize = 68;
  // The ACL header and three ACCESS_ALLOWED_ACEs, each ending in its SID.
  static constexpr DWORD kAclSize =
      sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + kMaxSidSize);

 private:
  SECURITY_DESCRIPTOR descriptor_;
  union {
    ACL header;
    BYTE bytes[kAclSize];
  } acl_;
  BYTE owner_[kMaxSidSize];
};

// Creates the directory `path` as CreateDirectoryA does (false on a name
// that exists; GetLastError tells why), on Windows NT with the security of
// a private folder: when that cannot be built, nothing is created.  On the
// Windows 95 family, which has no security, a plain CreateDirectoryA.  Its
// own code uses nothing of the C or C++ run-time library (the loader calls
// it).
BOOL CreatePrivateDirectory(const char* path);

}  // namespace qz
