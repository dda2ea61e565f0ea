// One pending command from one suite app to another, as it travels in a
// pending-command file. The command bus writes and reads it; sibling apps built
// separately write the same bytes themselves, so its JSON form is a contract:
// compact, keys in field order, absent optionals left out, the time stamp as
// ISO 8601 in whole UTC seconds.
#pragma once

#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandKind.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnSuiteCommandEnvelope {
  platform::UUID id;
  platform::Date timestamp;
  TarnSuiteApp sourceApp;
  TarnSuiteApp targetApp;
  TarnSuiteCommandKind kind;
  std::optional<std::int32_t> targetPID;
  std::optional<std::string> targetName;
  std::optional<std::string> payload;

  friend bool operator==(const TarnSuiteCommandEnvelope&, const TarnSuiteCommandEnvelope&) = default;

  // The document form; its keys come out sorted, so files are written with
  // encoded() instead.
  platform::Json toJSON() const;
  // Strict: a missing or mistyped key, an unknown app or kind, or a time stamp
  // that is not whole-second ISO 8601 throws platform::JsonDecodeError. Other keys
  // are ignored.
  static TarnSuiteCommandEnvelope fromJSON(const platform::Json& json);

  // The exact bytes of a pending-command file.
  std::string encoded() const;
  // Reads the bytes of a pending-command file; none when they are not one.
  static std::optional<TarnSuiteCommandEnvelope> decode(std::string_view bytes);
};

}  // namespace tarnkit
