// ANSI text (the system code page) as UTF-16, for the calls that take only
// wide strings.
#pragma once

#include <windows.h>

#include <string>

namespace qz {

// `text` converted from the ANSI code page; empty when it cannot be.
inline std::wstring WideFromAnsi(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace qz
