// The program's format routine: "%s" takes a text, "%d" an integer, "%%"
// gives a percent sign.  Byte strings in, byte strings out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qz {

class FormatArg {
 public:
  FormatArg(std::string_view text) : isText_(true), text_(text) {}    // NOLINT: implicit by design
  FormatArg(const char* text) : isText_(true), text_(text) {}         // NOLINT
  FormatArg(const std::string& text) : isText_(true), text_(text) {}  // NOLINT
  FormatArg(long long number) : number_(number) {}                    // NOLINT
  FormatArg(int number) : number_(number) {}                          // NOLINT
  FormatArg(unsigned number) : number_(number) {}                     // NOLINT
  FormatArg(long number) : number_(number) {}                         // NOLINT
  FormatArg(unsigned long number) : number_(static_cast<long long>(number)) {}       // NOLINT
  FormatArg(unsigned long long number) : number_(static_cast<long long>(number)) {}  // NOLINT

  bool IsText() const { return isText_; }
  std::string_view Text() const { return text_; }
  long long Number() const { return number_; }

 private:
  bool isText_ = false;
  std::string_view text_;
  long long number_ = 0;
};

// Formats `format` with `args` in order.  A directive without an argument,
// or with an argument of the other kind, is an error (qz::Exception with
// "Format '...' invalid or incompatible with argument"), as a wrong format
// string is a programming error that must not print garbage.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace qz
