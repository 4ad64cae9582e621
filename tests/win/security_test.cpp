// The security descriptors the programs make (private folders, files only
// administrators may change), the folders made with them, and what the
// system says of a file's security.
#include "win/security_descriptor.h"

#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/unique_path.h"
#include "install_test_support.h"
#include "win/dir_tree.h"
#include "win/file_security.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/system_dirs.h"

namespace qz {
namespace {

struct TAce {
  std::string sid;
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
};

struct TDacl {
  bool read = false;
  bool isProtected = false;
  std::string owner;  // empty: none in the descriptor
  std::vector<TAce> aces;
};

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) {
    return "?";
  }
  std::string out = text;
  LocalFree(text);
  return out;
}

TDacl DaclOf(PSECURITY_DESCRIPTOR sd) {
  TDacl dacl;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorControl(sd, &control, &revision) ||
      !GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) || !present || acl == nullptr) {
    return dacl;
  }
  dacl.read = true;
  dacl.isProtected = (control & SE_DACL_PROTECTED) != 0;
  PSID owner = nullptr;
  if (GetSecurityDescriptorOwner(sd, &owner, &defaulted) && owner != nullptr) {
    dacl.owner = SidText(owner);
  }
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(acl, i, &ace)) {
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      dacl.aces.push_back({SidText(const_cast<DWORD*>(&allowed->SidStart)), allowed->Header.AceType,
                           allowed->Header.AceFlags, allowed->Mask});
    }
  }
  return dacl;
}

TDacl DaclOfFile(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 ||
      !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size)) {
    return {};
  }
  return DaclOf(buffer.data());
}

std::vector<std::string> SidsOf(const TDacl& dacl) {
  std::vector<std::string> sids;
  for (const TAce& ace : dacl.aces) {
    sids.push_back(ace.sid);
  }
  return sids;
}

// The user of this process, or the default owner of its new objects.
std::string TokenSid(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "?";
  }
  KernelHandle held(token);
  alignas(void*) BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, kind, buffer, sizeof buffer, &size)) {
    return "?";
  }
  return SidText(kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
}

constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kUsers = "S-1-5-32-545";

// The SIDs a private directory grants, in the order of its DACL.
std::vector<std::string> ExpectedSids() {
  std::vector<std::string> sids = {kSystem, kAdministrators};
  const std::string owner = TokenSid(TokenOwner);
  if (owner != kSystem && owner != kAdministrators) {
    sids.push_back(owner);
  }
  return sids;
}

// Full control, passed on to the files and folders made inside.
void ExpectPrivateGrants(const TDacl& dacl) {
  EXPECT_EQ(SidsOf(dacl), ExpectedSids());
  for (const TAce& ace : dacl.aces) {
    SCOPED_TRACE(ace.sid);
    EXPECT_EQ(ace.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace.flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace.mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  }
}

// NT before Windows 2000 lacks SetSecurityDescriptorControl and knows no
// inheritance it would have to stop: the grants are the same.
FARPROC WithoutDaclProtection(const char* module, const char* name) {
  if (std::strcmp(name, "SetSecurityDescriptorControl") == 0) {
    return nullptr;
  }
  return GetProcAddress(GetModuleHandleA(module), name);  // the test imports ADVAPI32
}

FARPROC NothingThere(const char* /*module*/, const char* /*name*/) {
  return nullptr;
}

TEST(RestrictedSecurityTest, PrivateFolderGrantsOnlySystemAdministratorsAndTheOwner) {
  for (const bool protection : {true, false}) {
    SCOPED_TRACE(protection ? "Windows 2000 and later" : "NT 3.51 and 4.0");
    const TProcLookup before = SetProcLookup(protection ? nullptr : WithoutDaclProtection);
    TRestrictedSecurity security;
    const bool built = security.Build(TRestrictedSecurity::Kind::kPrivateFolder);
    SetProcLookup(before);
    ASSERT_TRUE(built);
    const TDacl dacl = DaclOf(security.Descriptor());
    ASSERT_TRUE(dacl.read);
    EXPECT_EQ(dacl.isProtected, protection);
    ExpectPrivateGrants(dacl);
  }
}

// The uninstall log of an administrator's installation: the
// administrators own it and alone may change it, the users may read it.
TEST(RestrictedSecurityTest, AdministratorsFile) {
  TRestrictedSecurity security;
  ASSERT_TRUE(security.Build(TRestrictedSecurity::Kind::kAdministratorsFile));
  const TDacl dacl = DaclOf(security.Descriptor());
  ASSERT_TRUE(dacl.read);
  EXPECT_TRUE(dacl.isProtected);
  EXPECT_EQ(dacl.owner, kAdministrators);
  EXPECT_EQ(SidsOf(dacl), (std::vector<std::string>{kSystem, kAdministrators, kUsers}));
  const ACCESS_MASK masks[] = {FILE_ALL_ACCESS, FILE_ALL_ACCESS, FILE_GENERIC_READ};
  for (std::size_t i = 0; i < dacl.aces.size() && i < 3; ++i) {
    SCOPED_TRACE(dacl.aces[i].sid);
    EXPECT_EQ(dacl.aces[i].type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(dacl.aces[i].flags, 0);
    EXPECT_EQ(dacl.aces[i].mask, masks[i]);
  }
  // Where the system will not have the group own it, the default owner.
  security.DropOwner();
  EXPECT_EQ(DaclOf(security.Descriptor()).owner, "");
}

// What the system reports of a file, weighed by the rule: a file of the
// user's own, or one only the administrators may change, is nobody else's;
// one that everybody may write is.  (Wine reports the Unix permissions:
// the owner is the user, and a grant to Everyone stands for the
// permissions of others.)
TEST(FileSecurityFactsTest, WhoMayChangeAFile) {
  if (test::Win95Family()) {
    GTEST_SKIP() << "no security on the Windows 95 family";
  }
  test::ScratchDir dir("facts");
  const struct {
    const char* name;
    const char* sddl;  // nullptr: the default security
    bool othersMayChange;
  } cases[] = {
      {"default", nullptr, false},
      {"administrators", "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", false},
      {"everybody", "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    test::WriteFileText(path, "x");
    if (c.sddl != nullptr) {
      test::SetDacl(path, c.sddl);
    }
    EXPECT_EQ(test::OthersMayChangeFile(path), c.othersMayChange);
  }
}

class PrivateDirTest : public ::testing::Test {
 protected:
  void TearDown() override { DeleteDirTree(dir_); }
  const std::string dir_ = MakeUniquePath(TempDirPath(), ".tmp");
};

// The directory as the system reports it: nobody but SYSTEM, the
// administrators, the owner and the user himself is let in.  (Wine keeps
// no descriptor of a file: it reports one made from the Unix permissions,
// which it sets from the DACL given.  A directory made with the default
// security reports a grant to Everyone there.)  On the 95 family a plain
// directory.
TEST_F(PrivateDirTest, NobodyElseIsLetIn) {
  ASSERT_TRUE(CreatePrivateDirectory(dir_.c_str()));
  ASSERT_TRUE(DirectoryPresent(dir_));
  if (test::Win95Family()) {
    return;
  }
  const TDacl dacl = DaclOfFile(dir_);
  ASSERT_TRUE(dacl.read);
  const std::vector<std::string> allowed = {kSystem, kAdministrators, TokenSid(TokenOwner),
                                            TokenSid(TokenUser)};
  ASSERT_FALSE(dacl.aces.empty());
  for (const TAce& ace : dacl.aces) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), ace.sid), allowed.end()) << ace.sid;
  }
}

TEST_F(PrivateDirTest, ANameThatExistsIsRefused) {
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "directory" : "file");
    if (directory) {
      ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    } else {
      test::WriteFileText(dir_, "planted");
    }
    SetLastError(0);
    EXPECT_FALSE(CreatePrivateDirectory(dir_.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    if (directory) {
      RemoveDirectoryA(dir_.c_str());
    } else {
      DeleteFileA(dir_.c_str());
    }
  }
}

// Without the security functions NT gets no directory at all rather than
// an open one; the 95 family needs none of them.
TEST_F(PrivateDirTest, MissingSecurityFunctionsFailOnNT) {
  const TProcLookup before = SetProcLookup(NothingThere);
  SetLastError(0);
  const BOOL made = CreatePrivateDirectory(dir_.c_str());
  const DWORD error = GetLastError();
  SetProcLookup(before);
  EXPECT_EQ(made != FALSE, test::Win95Family());
  EXPECT_EQ(DirectoryPresent(dir_), test::Win95Family());
  if (!test::Win95Family()) {
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  }
}

}  // namespace
}  // namespace qz
