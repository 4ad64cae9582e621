// The installation's INI, registry and uninstall-delete steps.
#pragma once

#include <vector>

#include "core/format/records.h"
#include "engine/install_context.h"

namespace qz {

// Writes every INI item (into its file, or WIN.INI when the file is empty)
// with its undo record; a failing write is offered for Retry, Ignore (the
// record is still written) or Abort (the silent abort).  Checks for a cancel
// after each item and adds 1000 to the gauge at the end.  Constants are
// expanded with the setup's directory values; an expansion error passes on.
void WriteIniItems(const std::vector<TIniItem>& items, TInstallContext& context);

// Creates every registry item's key and writes its value with its undo
// record; any failure of an item is offered for Retry, Ignore (no record)
// or Abort.  Adds 1000 to the gauge at the end.
void WriteRegistryItems(const std::vector<TRegItem>& items, TInstallContext& context);

// Records every uninstall-delete item's file for deletion at uninstall.
void RecordUninstallDeletes(const std::vector<TUninstallDeleteItem>& items,
                            TInstallContext& context);

// The items of the loaded setup information.
void WriteIniItems(TInstallContext& context);
void WriteRegistryItems(TInstallContext& context);
void RecordUninstallDeletes(TInstallContext& context);

}  // namespace qz
