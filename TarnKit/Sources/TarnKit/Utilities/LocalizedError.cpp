#include "TarnKit/Utilities/LocalizedError.hpp"

namespace tarnkit {

const char* LocalizedError::what() const noexcept {
  try {
    whatCache_ = description();
  } catch (...) {
    whatCache_ = "error";
  }
  return whatCache_.c_str();
}

}  // namespace tarnkit
