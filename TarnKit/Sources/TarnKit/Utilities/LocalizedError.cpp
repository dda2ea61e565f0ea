/*
 * Turns failures into text: what() caches the description so its pointer outlives the call, and
 * describeError() rethrows to find the type.
 */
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

std::string describeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const LocalizedError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace tarnkit
