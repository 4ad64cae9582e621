// Small Win32 helpers of the robot: RAII owners and text conversions.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qz::robot {

// Owns a kernel handle (process, thread, snapshot, file).
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset() {
    if (h_ != nullptr) {
      CloseHandle(h_);
      h_ = nullptr;
    }
  }

 private:
  HANDLE h_ = nullptr;
};

// Owns a C stdio stream.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE* f) : f_(f) {}
  ~UniqueFile() {
    if (f_ != nullptr) {
      std::fclose(f_);
    }
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  UniqueFile(UniqueFile&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  UniqueFile& operator=(UniqueFile&& o) noexcept {
    if (this != &o) {
      if (f_ != nullptr) {
        std::fclose(f_);
      }
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_ = nullptr;
};

// Text conversions between code pages through UTF-16.
std::wstring ToWide(std::string_view text, UINT codePage);
std::string FromWide(std::wstring_view text, UINT codePage);
inline std::string AnsiToUtf8(std::string_view text) {
  return FromWide(ToWide(text, CP_ACP), CP_UTF8);
}
inline std::string Utf8ToAnsi(std::string_view text) {
  return FromWide(ToWide(text, CP_UTF8), CP_ACP);
}

// Whether the robot runs under Wine (ntdll exports wine_get_version).
bool UnderWine();

// A path given on the command line or in a scenario, usable by the Win32
// file functions: under Wine a Linux absolute path "/a/b" becomes "Z:\a\b".
std::string ToWindowsPath(const std::string& path);

// The Unix path of a file under Wine ("/a/b" stays as it is, "C:\x" becomes
// the prefix's drive_c path); empty when it cannot be mapped.  UTF-8.
std::string ToUnixPath(const std::string& utf8Path);

// The system's message for an error code, in UTF-8, without the line end.
std::string ErrorText(DWORD error);

}  // namespace qz::robot
