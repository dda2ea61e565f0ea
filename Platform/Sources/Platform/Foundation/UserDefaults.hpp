// Per-domain preferences, the stand-in for the system's user defaults: one JSON
// object per domain in "<config>/<domain>.json". Every read goes to the file, so a
// value written by another process is seen at once; writes replace the file
// atomically. A missing or empty file reads as empty; so does one that is
// damaged (not one JSON object), no regular file or larger than maxFileBytes,
// which is named on standard error with what is wrong and never replaced.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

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

  // Both return after the write. A file that is there but cannot be read, or is
  // damaged, is left as it is: FileReadError (AtomicFile.hpp) with the reason; a
  // failed write throws std::system_error.
  void set(const std::string& key, const Json& value);
  void remove(const std::string& key);

  static constexpr std::size_t maxFileBytes = 4 << 20;

  const std::string& domain() const { return domain_; }
  std::filesystem::path file() const;

 private:
  Json load() const;
  Json loadForUpdate() const;
  void store(const Json& all) const;
  std::string domain_;
};

}  // namespace platform
