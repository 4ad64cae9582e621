// Conversion between the system's texts (code page 936, GBK) and UTF-8: to
// UTF-8 for the tool's output, from UTF-8 for the texts a build writes.
#pragma once

#include <string>
#include <string_view>

namespace qz::tool {

// Bytes that are not valid GBK become U+FFFD, so the result is always
// valid UTF-8.
std::string GbkToUtf8(std::string_view gbk);

// Converts UTF-8 to code page 936.  Raises qz::Exception naming the first
// character that code page 936 cannot hold (as U+XXXX), or the byte offset
// of the first invalid UTF-8 sequence.
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace qz::tool
