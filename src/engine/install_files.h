// The file step: installing each file item, with the version and time rules,
// the user's questions, the temporary file in the destination directory,
// replacement at restart for files in use, and the per-file error box.
// MakeDirPath and InstallFiles themselves are declared in install_steps.h.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/format/records.h"
#include "engine/install_context.h"

namespace qz {

// The fixed part of the version resource of `fileName`; nothing when it has
// none (or cannot be read).
std::optional<VS_FIXEDFILEINFO> QueryFileVersion(const std::string& fileName);

// The last-write time (UTC) of the file `fileName`; nothing when it does not
// exist or is a directory.
std::optional<FILETIME> QueryWriteTime(const std::string& fileName);

// Installs one file item from its data; what InstallFiles does for each.
// Raises the silent abort when the user aborts.
void InstallFile(TInstallContext& context, const TFileItem& file, const TFileDataItem& data);

// Once the installation has completed: deletes the earlier files that the
// file step moved aside for the rollback (the ukRestoreFile records of the
// undo log).  One that cannot be deleted now is deleted at the next
// restart, which is then asked for; nothing here raises.
void DeleteSavedCopies(TInstallContext& context);

}  // namespace qz
