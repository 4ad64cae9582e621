// Conversion of the system's texts (code page 936, GBK) to UTF-8 for the
// tool's output.
#pragma once

#include <string>
#include <string_view>

namespace qz::tool {

// Bytes that are not valid GBK become U+FFFD, so the result is always
// valid UTF-8.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace qz::tool
