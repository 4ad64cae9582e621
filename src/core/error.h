// The exception with a text that every failure of the programs is: the
// base of qz::Exception (core/format/errors.h), and what the layers above
// throw where a failure belongs to no class of its own.  In place of
// std::runtime_error, whose text the C++ library keeps in a second string
// class of its own, which would bring that class's code into every program.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

class Error : public std::exception {
 public:
  explicit Error(std::string_view message);
  const char* what() const noexcept override;

 private:
  // Shared by the copies: copying an exception must not fail.
  std::shared_ptr<const std::string> message_;
};

}  // namespace qz
