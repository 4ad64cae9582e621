#include "core/error.h"

namespace qz {

// Not make_shared: without run-time type information (the shipped programs)
// it needs a tag from the C++ library's object of shared pointers, which
// brings that object's table of mutexes along.
Error::Error(std::string_view message) : message_(new std::string(message)) {}

const char* Error::what() const noexcept {
  return message_->c_str();
}

}  // namespace qz
