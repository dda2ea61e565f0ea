// The four levels of the runtime log, ordered from least to most severe; the raw
// value is what the log file stores.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tarnkit {

enum class TarnLogLevel { debug, info, warn, error };

// The raw value upper-cased: "DEBUG", "INFO", "WARN", "ERROR".
std::string label(TarnLogLevel level);

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnLogLevel> {
  static constexpr std::pair<tarnkit::TarnLogLevel, std::string_view> table[] = {
      {tarnkit::TarnLogLevel::debug, "debug"},
      {tarnkit::TarnLogLevel::info, "info"},
      {tarnkit::TarnLogLevel::warn, "warn"},
      {tarnkit::TarnLogLevel::error, "error"},
  };
};
