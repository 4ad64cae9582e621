// A zero-terminated text handed on to the system (a window text, a caption):
// a literal or a std::string, taken as it is.  A literal passed where a
// function takes `const std::string&` is first copied into a string of its
// own, which every such call would construct and destroy.
#pragma once

#include <string>
#include <string_view>

namespace qz {

class CText {
 public:
  // Implicit, as a `const std::string&` parameter takes both.
  CText(const char* text) : text_(text) {}                 // NOLINT(google-explicit-constructor)
  CText(const std::string& text) : text_(text.c_str()) {}  // NOLINT(google-explicit-constructor)

  const char* c_str() const { return text_; }
  bool empty() const { return *text_ == '\0'; }
  std::string_view view() const { return text_; }
  std::string str() const { return text_; }

 private:
  const char* text_;
};

}  // namespace qz
