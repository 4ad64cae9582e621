/*
 * Registers a window class for the program's module, with an arrow cursor and an optional icon,
 * unless the name is already registered there.
 */
#include "forms/window_class.h"

namespace qz {

void RegisterWindowClassOnce(const char* name, UINT style, WNDPROC proc, const char* iconName) {
  WNDCLASSA wc{};
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  if (GetClassInfoA(instance, name, &wc)) {
    return;
  }
  // Clears anything the lookup left behind.
  wc = WNDCLASSA{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  if (iconName != nullptr) {
    wc.hIcon = LoadIconA(instance, iconName);
  }
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

}  // namespace qz
