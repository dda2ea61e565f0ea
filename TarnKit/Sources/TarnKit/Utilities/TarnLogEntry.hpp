// One line of the runtime log: a compact JSON object with seven keys, all required
// when read back.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Utilities/TarnLogLevel.hpp"

#include <string>

namespace tarnkit {

struct TarnLogEntry {
  std::string id;         // upper-case UUID
  std::string timestamp;  // "2026-03-01T09:15:02.123Z"
  TarnLogLevel level = TarnLogLevel::info;
  std::string category;
  std::string message;  // already redacted
  std::string version;
  std::string build;

  static TarnLogEntry fromJSON(const platform::Json& json);  // throws JsonDecodeError
  platform::Json toJSON() const;

  friend bool operator==(const TarnLogEntry&, const TarnLogEntry&) = default;
};

}  // namespace tarnkit
