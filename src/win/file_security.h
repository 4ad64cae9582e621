// What the system says about who may change a file, for the rule of
// core/file_protection.h.
#pragma once

#include <windows.h>

#include <string>

#include "core/file_protection.h"

namespace qz {

// The owner and DACL of the open file `file` (opened with READ_CONTROL, as
// GENERIC_READ gives), the SIDs sorted by TSidKind against the user of
// this process, and whether the volume of `path` (a full path) keeps ACLs.
// What cannot be read stays as TFileSecurityFacts has it (an owner of
// nobody known: the rule then says others may change it), except the
// volume: one that cannot be asked is taken to keep ACLs.  On NT only; the
// ADVAPI32 functions are looked up at run time.
TFileSecurityFacts ReadFileSecurityFacts(HANDLE file, const std::string& path);

}  // namespace qz
