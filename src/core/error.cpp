#include "core/error.h"

namespace qz {

Error::Error(std::string_view message) : message_(std::make_shared<const std::string>(message)) {}

const char* Error::what() const noexcept {
  return message_->c_str();
}

}  // namespace qz
