/*
 * Checks which combinations of owner, DACL and access entries let somebody besides SYSTEM, the
 * administrators and the asking user change a file, and how the volume root is taken from a path.
 * Each protection case starts from the facts built by Protected(), applies its own change to them
 * and compares the answer of OthersMayChange() with the expected one. The facts are plain values
 * filled in here. The root cases pass a lead-byte table along, because a 0x5C byte may be the
 * second half of a character.
 */
#include "core/file_protection.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// The first four are ACE types and the next two ACE flags, with the values Windows stores in an
// ACE header; the rest are access mask bits.
constexpr std::uint8_t kAllowed = 0;
constexpr std::uint8_t kDenied = 1;
constexpr std::uint8_t kAllowedObject = 5;
constexpr std::uint8_t kAllowedCallback = 9;
constexpr std::uint8_t kInheritOnly = 0x08;
constexpr std::uint8_t kInheritToFiles = 0x01;
constexpr std::uint32_t kFullControl = 0x001F01FF;
// Shares no bit with kAppendData, kDelete, kWriteDac or kGenericWrite, so the users' entry in
// Protected() must not count as a right to change the file.
constexpr std::uint32_t kReadExecute = 0x001200A9;
constexpr std::uint32_t kModify = 0x001301BF;
constexpr std::uint32_t kDelete = 0x00010000;
constexpr std::uint32_t kWriteDac = 0x00040000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kAppendData = 0x0004;

// The log as setup writes it for an administrator: SYSTEM and the
// administrators full control, the users read.
TFileSecurityFacts Protected() {
  TFileSecurityFacts facts;
  facts.persistentAcls = true;
  facts.daclPresent = true;
  facts.owner = TSidKind::skAdministrators;
  // An entry is type, flags, access mask and SID kind, in that order.
  facts.aces = {{kAllowed, 0, kFullControl, TSidKind::skSystem},
                {kAllowed, 0, kFullControl, TSidKind::skAdministrators},
                {kAllowed, 0, kReadExecute, TSidKind::skOther}};
  return facts;
}

TEST(FileProtectionTest, WhoMayChangeTheFile) {
  struct Case {
    const char* name;
    void (*change)(TFileSecurityFacts&);
    bool othersMayChange;
  };
  const Case cases[] = {
      {"as setup writes it", [](TFileSecurityFacts&) {}, false},
      {"owned by SYSTEM", [](TFileSecurityFacts& f) { f.owner = TSidKind::skSystem; }, false},
      // The administrator who uninstalls may own it: nobody else can.
      {"owned by the user who asks",
       [](TFileSecurityFacts& f) {
         f.owner = TSidKind::skRunningUser;
         f.aces.push_back({kAllowed, 0, kFullControl, TSidKind::skRunningUser});
       },
       false},
      {"owned by another user, who may rewrite the DACL",
       [](TFileSecurityFacts& f) { f.owner = TSidKind::skOther; }, true},
      {"a null DACL lets everybody in", [](TFileSecurityFacts& f) { f.daclPresent = false; }, true},
      {"Authenticated Users: Modify, inherited from the folder",
       [](TFileSecurityFacts& f) {
         // The inherited flag only tells where the entry came from; it applies to the file like
         // one set there directly.
         f.aces.push_back({kAllowed, 0x10 /* INHERITED_ACE */, kModify, TSidKind::skOther});
       },
       true},
      {"another user may append",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kAllowed, 0, kAppendData, TSidKind::skOther});
       },
       true},
      {"another user may change the DACL",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kAllowed, 0, kWriteDac, TSidKind::skOther});
       },
       true},
      {"a generic write right",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kAllowed, 0, kGenericWrite, TSidKind::skOther});
       },
       true},
      {"a callback grant",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kAllowedCallback, 0, kModify, TSidKind::skOther});
       },
       true},
      {"an object grant, whatever its SID",
       [](TFileSecurityFacts& f) {
         // A plain grant to SYSTEM changes nothing, as Protected() has one; with the object type
         // the same SID kind makes the answer true.
         f.aces.push_back({kAllowedObject, 0, kModify, TSidKind::skSystem});
       },
       true},
      // Deleting the log is not changing it: a new one would be the
      // deleter's.
      {"another user may only delete",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kAllowed, 0, kDelete, TSidKind::skOther});
       },
       false},
      {"an inherit-only grant does not apply to the file",
       [](TFileSecurityFacts& f) {
         f.aces.push_back(
             {kAllowed, kInheritOnly | kInheritToFiles, kFullControl, TSidKind::skOther});
       },
       false},
      {"a denial is no grant",
       [](TFileSecurityFacts& f) {
         f.aces.push_back({kDenied, 0, kModify, TSidKind::skOther});
       },
       false},
      {"a volume without ACLs: nothing to tell",
       [](TFileSecurityFacts& f) {
         // Without ACLs the other facts carry no meaning: the foreign owner and the missing DACL
         // each give true in the rows above, yet here the answer is false.
         f.persistentAcls = false;
         f.owner = TSidKind::skOther;
         f.daclPresent = false;
       },
       false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one row's change cannot carry over into the next.
    TFileSecurityFacts facts = Protected();
    c.change(facts);
    EXPECT_EQ(OthersMayChange(facts), c.othersMayChange) << c.name;
  }
}

TEST(FileProtectionTest, VolumeRoots) {
  // The root ends in a backslash even where the path has none, as for \\server\share. A path
  // without a complete root gives an empty string: C:App is relative to the drive's current
  // directory, and a UNC path needs both server and share.
  const struct {
    const char* path;
    const char* root;
  } cases[] = {
      {"C:\\Program Files\\App\\UNINST1.000", "C:\\"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\App\\UNINST1.000", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      // A trailing byte 0x5C of a double-byte character is no separator.
      {"\\\\\xB7\x5C\\share\\x", "\\\\\xB7\x5C\\share\\"},
      {"\\\\server\\", ""},
      {"\\\\\\share", ""},
      {"App\\UNINST1.000", ""},
      {"C:App", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VolumeRootOf(c.path, GbkLeadBytes()), c.root) << c.path;
  }
}

}  // namespace
}  // namespace qz
