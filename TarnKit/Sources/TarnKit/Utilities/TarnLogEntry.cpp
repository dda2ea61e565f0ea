/*
 * Maps a log entry to and from a JSON object under the same seven keys, so a key renamed in one
 * direction must be renamed in the other.
 */
#include "TarnKit/Utilities/TarnLogEntry.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnLogEntry TarnLogEntry::fromJSON(const platform::Json& json) {
  platform::JsonReader reader(json);
  TarnLogEntry entry;
  entry.id = reader.required<std::string>("id");
  entry.timestamp = reader.required<std::string>("timestamp");
  entry.level = reader.required<TarnLogLevel>("level");
  entry.category = reader.required<std::string>("category");
  entry.message = reader.required<std::string>("message");
  entry.version = reader.required<std::string>("version");
  entry.build = reader.required<std::string>("build");
  return entry;
}

// The level is written as its raw value, such as "warn", never as the upper-case label or a
// number.
platform::Json TarnLogEntry::toJSON() const {
  return platform::Json{
      {"id", id},
      {"timestamp", timestamp},
      {"level", std::string(platform::rawValue(level))},
      {"category", category},
      {"message", message},
      {"version", version},
      {"build", build},
  };
}

}  // namespace tarnkit
