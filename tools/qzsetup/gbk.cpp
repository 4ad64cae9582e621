#include "gbk.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

#include <stdexcept>
#include <vector>

namespace qz::tool {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

#ifdef _WIN32

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) {
    return std::string(gbk);
  }
  // Windows replaces bytes that are not valid in code page 936 by U+FFFD
  // (or '?') itself.
  const int size = static_cast<int>(gbk.size());
  const int wide = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
  std::vector<wchar_t> buffer(static_cast<std::size_t>(wide) + 1);
  MultiByteToWideChar(936, 0, gbk.data(), size, buffer.data(), wide);
  const int utf8 =
      WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(utf8), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, out.data(), utf8, nullptr, nullptr);
  return out;
}

#else

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) {
    return std::string(gbk);
  }
  iconv_t cd = iconv_open("UTF-8", "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv cannot convert from CP936");
  }
  std::string out;
  std::vector<char> buffer(4 * gbk.size() + 16);
  char* in = const_cast<char*>(gbk.data());  // iconv's interface is not const
  std::size_t inLeft = gbk.size();
  while (inLeft > 0) {
    char* next = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = iconv(cd, &in, &inLeft, &next, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(next - buffer.data()));
    if (result == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        continue;
      }
      // An invalid or incomplete sequence: one byte is replaced.
      out.append(kReplacement);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

#endif

}  // namespace qz::tool
