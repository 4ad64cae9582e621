// Directories that only their creator and the system's administrators can
// use: the temporary folders of the loader and of setup, where the programs
// that run elevated put the files they start and load.
#pragma once

#include <windows.h>

namespace qz {

// The security descriptor of a private directory on Windows NT: a DACL
// that grants full control to SYSTEM, the Administrators group and the
// default owner of the process's new objects (an elevated administrator's
// is the Administrators group, anyone else's is himself) and to nobody
// else, each grant inherited by the files and folders made inside.  Where
// the system knows inheritance from the parent (Windows 2000 and later) the
// DACL is protected, so nothing of the parent's is added; NT 3.51 and 4.0
// take an explicit DACL as it is.  The descriptor points into the object:
// it is neither copied nor moved.
class TPrivateDirSecurity {
 public:
  TPrivateDirSecurity() = default;
  TPrivateDirSecurity(const TPrivateDirSecurity&) = delete;
  TPrivateDirSecurity& operator=(const TPrivateDirSecurity&) = delete;

  // Builds the descriptor; false when a security function is missing
  // (ERROR_CALL_NOT_IMPLEMENTED) or fails (GetLastError tells why).  Every
  // security function is looked up at run time (qz::ProcAddress).
  bool Build();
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
// TPrivateDirSecurity: when that cannot be built, nothing is created.  On
// the Windows 95 family, which has no security, a plain CreateDirectoryA.
// Its own code uses nothing of the C or C++ run-time library (the loader
// calls it).
BOOL CreatePrivateDirectory(const char* path);

}  // namespace qz
