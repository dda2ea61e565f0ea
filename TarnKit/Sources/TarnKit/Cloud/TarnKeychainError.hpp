// The failure of TarnKeychainStore::save: the secret store refused the item, or
// there is no Secret Service to keep it. Carries the store's status code and its
// own message.
#pragma once

#include "TarnKit/Utilities/LocalizedError.hpp"

#include <string>

namespace tarnkit {

class TarnKeychainError : public LocalizedError {
 public:
  TarnKeychainError(int code, std::string detail) : code_(code), detail_(std::move(detail)) {}

  int code() const { return code_; }
  const std::string& detail() const { return detail_; }

  std::string description() const override;

 private:
  int code_;
  std::string detail_;
};

}  // namespace tarnkit
