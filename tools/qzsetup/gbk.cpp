/*
 * Converts text between UTF-8 and code page 936, with the Windows API on Windows and iconv
 * elsewhere. In both directions pure ASCII text is returned as it is, before a converter is
 * touched. Decoding to UTF-8 is lenient: bytes that do not convert are replaced and the rest goes
 * on. Encoding to GBK is strict: the whole text is first checked as UTF-8, then converted one
 * character at a time, and the first character without a form raises an exception that names it.
 */
#include "gbk.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/format/errors.h"

namespace qz::tool {
namespace {

using qz::Exception;

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// ASCII bytes are the same in both encodings. Empty text counts as ASCII too, so the conversions
// below never start with a length of zero.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Decodes the UTF-8 sequence at `pos`; false for an invalid one.  Used to
// say which character failed.
bool DecodeUtf8(std::string_view text, std::size_t pos, std::uint32_t& code, std::size_t& length) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed. `pos` must lie
  // inside the text, since the lead byte is read unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    code = lead;
    length = 1;
    return true;
  }
  // C0 and C1 could only start overlong forms of ASCII, 80 to BF are continuation bytes, and leads
  // from F5 up would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return false;
  }
  if (pos + length > text.size()) {
    return false;
  }
  // Each continuation byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0u) != 0x80u) {
      return false;
    }
    code = (code << 6) | (byte(pos + i) & 0x3Fu);
  }
  // Indexed by length, this rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 that
  // three bytes must reach. Surrogates are refused as well.
  const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  return code >= minimum[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// Checks that `utf8` is valid and returns the length of each character.
std::vector<std::size_t> CheckUtf8(std::string_view utf8) {
  // The lengths add up to the size of the text, so a caller that advances by them lands on the
  // start of each character.
  std::vector<std::size_t> lengths;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::uint32_t code;
    std::size_t length;
    if (!DecodeUtf8(utf8, pos, code, length)) {
      throw Exception("invalid UTF-8 at byte " + std::to_string(pos));
    }
    lengths.push_back(length);
    pos += length;
  }
  return lengths;
}

// `pos` must be the start of a character that CheckUtf8 accepted, which is why the result of
// decoding is not looked at.
[[noreturn]] void NoGbkForm(std::string_view utf8, std::size_t pos) {
  std::uint32_t code = 0;
  std::size_t length = 0;
  DecodeUtf8(utf8, pos, code, length);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  throw Exception("the character " + std::string(utf8.substr(pos, length)) + " (" + name +
                  ") has no form in code page 936");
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
  // The call without a buffer only measures. The length is passed explicitly, so no terminator is
  // counted or written.
  const int wide = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
  std::vector<wchar_t> buffer(static_cast<std::size_t>(wide) + 1);
  MultiByteToWideChar(936, 0, gbk.data(), size, buffer.data(), wide);
  const int utf8 =
      WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(utf8), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, out.data(), utf8, nullptr, nullptr);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) {
    return std::string(utf8);
  }
  // Character by character, so that the one without a GBK form can be named.
  std::string out;
  std::size_t pos = 0;
  for (const std::size_t length : CheckUtf8(utf8)) {
    // A character above U+FFFF takes two UTF-16 units, a surrogate pair.
    wchar_t wide[2];
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + pos,
                                      static_cast<int>(length), wide, 2);
    char bytes[8];
    BOOL usedDefault = FALSE;
    // Without the flag Windows may pick a similar-looking character, and without `usedDefault` a
    // substituted default character would pass for a real conversion.
    const int m = n > 0 ? WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, n, bytes,
                                              sizeof bytes, nullptr, &usedDefault)
                        : 0;
    if (m <= 0 || usedDefault) {
      NoGbkForm(utf8, pos);
    }
    out.append(bytes, static_cast<std::size_t>(m));
    pos += length;
  }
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
    // iconv moves `in` and `inLeft` past what it converted even when it then fails, so the output
    // made so far is kept before the error is examined.
    const std::size_t result = iconv(cd, &in, &inLeft, &next, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(next - buffer.data()));
    if (result == static_cast<std::size_t>(-1)) {
      // The buffer has just been emptied into `out`, so the next round continues with all of it
      // free.
      if (errno == E2BIG) {
        continue;
      }
      // An invalid or incomplete sequence: one byte is replaced.
      out.append(kReplacement);
      // Only one byte is skipped, so the byte after a bad lead byte gets its own chance to decode.
      ++in;
      --inLeft;
      // Puts the converter back into its initial state before it resumes after the skipped byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) {
    return std::string(utf8);
  }
  // Done before the converter is opened, so invalid UTF-8 is reported by its byte position and not
  // as a character without a GBK form.
  const std::vector<std::size_t> lengths = CheckUtf8(utf8);
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw Exception("iconv cannot convert to CP936");
  }
  // Closes the converter on every way out, including the exception from NoGbkForm.
  struct Closer {
    iconv_t cd;
    ~Closer() { iconv_close(cd); }
  } closer{cd};
  // Character by character, so that the one without a GBK form can be named.
  std::string out;
  std::size_t pos = 0;
  for (const std::size_t length : lengths) {
    char* in = const_cast<char*>(utf8.data() + pos);  // iconv's interface is not const
    std::size_t inLeft = length;
    char bytes[8];
    char* next = bytes;
    std::size_t outLeft = sizeof bytes;
    if (iconv(cd, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
      NoGbkForm(utf8, pos);
    }
    out.append(bytes, static_cast<std::size_t>(next - bytes));
    pos += length;
  }
  return out;
}

#endif

}  // namespace qz::tool
