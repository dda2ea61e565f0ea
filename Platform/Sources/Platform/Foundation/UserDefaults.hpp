// Per-domain preferences, the stand-in for the system's user defaults: one JSON
// object per domain in "<config>/<domain>.json". Every read goes to the file, so a
// value written by another process is seen at once; writes replace the file
// atomically. A missing or damaged file reads as empty.
#pragma once

#include "Platform/Json/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class UserDefaults {
 public:
  explicit UserDefaults(std::string domain);

  // The running program's own domain: its bundle identifier, else the name of
  // its executable.
  static UserDefaults standard();

  std::optional<Json> object(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;  // strings only
  std::optional<bool> boolean(const std::string& key) const;

  void set(const std::string& key, const Json& value);  // returns after the write
  void remove(const std::string& key);

  const std::string& domain() const { return domain_; }
  std::filesystem::path file() const;

 private:
  Json load() const;
  void store(const Json& all) const;
  std::string domain_;
};

}  // namespace platform
