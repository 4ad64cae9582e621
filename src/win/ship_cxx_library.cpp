// The parts of the C++ library the shipped programs compile themselves
// (cmake/QzShipping.cmake links this into them only).
//
// The library's objects each hold many functions, and the linker keeps
// every function of an object it takes (the object's frame data names them
// all).  Compiled here with the program, at the link, only what the
// program reaches is left:
// - the string classes: the library's objects of them come with every
//   member, and its exception classes with a second, older string class;
// - the functions the containers and strings call to throw: the library's
//   throw its exception classes (and with them that older string class).
//   These throw the same standard classes where no text is needed, and
//   otherwise qz::Error with the library's text; the programs catch
//   std::exception and show what() (core/error.h).
#include <cstdarg>
#include <new>
#include <string>
#include <typeinfo>

#include "core/error.h"

template class std::basic_string<char>;
template class std::basic_string<wchar_t>;

namespace {

// The library's text with "%s" and "%zu" filled in from `args`, as its own
// formatting of these texts does.
std::string FormatLibraryText(const char* format, va_list args) {
  std::string text;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += va_arg(args, const char*);
      ++p;
    } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
      text += std::to_string(va_arg(args, std::size_t));
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace

namespace std {

void __throw_bad_exception() {
  throw bad_exception();
}
void __throw_bad_alloc() {
  throw bad_alloc();
}
void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}
void __throw_bad_cast() {
  throw bad_cast();
}
void __throw_bad_typeid() {
  throw bad_typeid();
}
void __throw_logic_error(const char* text) {
  throw qz::Error(text);
}
void __throw_domain_error(const char* text) {
  throw qz::Error(text);
}
void __throw_invalid_argument(const char* text) {
  throw qz::Error(text);
}
void __throw_length_error(const char* text) {
  throw qz::Error(text);
}
void __throw_out_of_range(const char* text) {
  throw qz::Error(text);
}
void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLibraryText(format, args);
  va_end(args);
  throw qz::Error(text);
}
void __throw_runtime_error(const char* text) {
  throw qz::Error(text);
}
void __throw_range_error(const char* text) {
  throw qz::Error(text);
}
void __throw_overflow_error(const char* text) {
  throw qz::Error(text);
}
void __throw_underflow_error(const char* text) {
  throw qz::Error(text);
}

}  // namespace std
