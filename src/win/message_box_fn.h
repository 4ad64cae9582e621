// How the system-level routines show a message box: the caller passes the
// program's box service (the application's, which tests replace to answer
// boxes and read their texts), so this layer stays free of the forms.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qz {

// Shows `text` with `caption` and the MB_* `flags`; returns the button
// pressed (IDOK .. IDNO).
using TMessageBoxFn =
    std::function<int(const std::string& text, const std::string& caption, UINT flags)>;

}  // namespace qz
