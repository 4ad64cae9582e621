/*
 * Converts text between code pages, maps paths between Windows and Unix form, and words system
 * errors for the robot. Conversions pass through UTF-16 by way of ToWide and FromWide, which the
 * path and error helpers build on. Failed conversions and mappings yield an empty string instead
 * of throwing.
 */
#include <windows.h>

#include <string>

#include "win_util.h"

namespace qz::robot {

std::wstring ToWide(std::string_view text, UINT codePage) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // The first call only measures and the second fills the buffer. With an explicit length no
  // terminating null is counted or needed.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) {
    return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &out[0], n);
  return out;
}

std::string FromWide(std::wstring_view text, UINT codePage) {
  // The API treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], n, nullptr, nullptr);
  return out;
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string ToWindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/' || !UnderWine()) {
    return path;
  }
  std::string out = "Z:" + path;
  for (char& c : out) {
    // Neither UTF-8 nor GBK uses the byte of '/' inside a longer character, so replacing bytes is
    // enough.
    if (c == '/') {
      c = '\\';
    }
  }
  return out;
}

std::string ToUnixPath(const std::string& utf8Path) {
  if (!utf8Path.empty() && utf8Path[0] == '/') {
    return utf8Path;
  }
  // char* CDECL wine_get_unix_file_name(LPCWSTR): the result is allocated
  // on the process heap.
  using UnixName = char*(__cdecl*)(const WCHAR*);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) {
    return {};
  }
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixName == nullptr) {
    return {};
  }
  const std::wstring wide = ToWide(utf8Path, CP_UTF8);
  char* name = unixName(wide.c_str());
  if (name == nullptr) {
    return {};
  }
  std::string out(name);
  // The name is copied first, then freed on the heap it came from.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::string ErrorText(DWORD error) {
  char* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in buffer, hence the cast;
  // LocalFree releases it. IGNORE_INSERTS keeps placeholders such as %1 from needing arguments.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string out = "error " + std::to_string(error);
  if (n > 0 && buffer != nullptr) {
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
    out += " (" + AnsiToUtf8(text) + ")";
  }
  if (buffer != nullptr) {
    LocalFree(buffer);
  }
  return out;
}

}  // namespace qz::robot
