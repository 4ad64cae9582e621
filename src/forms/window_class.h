// The window classes of our forms and controls, registered by this program.
#pragma once

#include <windows.h>

namespace qz {

// Registers the window class `name` of this program with `style`, `proc`,
// the arrow cursor and the icon resource `iconName` (none when null), unless
// the system already knows the class: each class is registered once.
void RegisterWindowClassOnce(const char* name, UINT style, WNDPROC proc,
                             const char* iconName = nullptr);

}  // namespace qz
