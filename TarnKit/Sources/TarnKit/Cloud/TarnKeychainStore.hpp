// Short secrets kept in the user's secret store (the Secret Service, through
// libsecret), one item per (service, account). The workflow store keeps the
// engine's AI key here. There is no plain-file fallback: without a Secret Service
// nothing loads and saving fails.
#pragma once

#include <optional>
#include <string>

namespace tarnkit {

class TarnKeychainStore {
 public:
  // Stores the secret, replacing the item of this service and account in place:
  // a failed save leaves the old secret as it was. Throws TarnKeychainError.
  static void save(const std::string& secret, const std::string& service, const std::string& account);

  // The stored secret, or none when there is no item, it is unreadable, it is not
  // valid UTF-8, or there is no Secret Service.
  static std::optional<std::string> load(const std::string& service, const std::string& account);

  // Deletes the item (`delete` is a keyword in C++); silent in every case, a
  // missing item or a missing Secret Service included.
  static void remove(const std::string& service, const std::string& account);
};

}  // namespace tarnkit
