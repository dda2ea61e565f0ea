// The live status of the suite's sensor app in "tarnpulse-live.json": processor,
// graphics and memory load, temperatures, fan speed, power, health and thermal
// state. Written and read by the telemetry bus. Strict: a missing, null or
// mistyped required key rejects the whole document; unknown keys are ignored.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnPulseLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  double cpuTotalPercent = 0;
  double gpuTotalPercent = 0;
  double memoryUsedPercent = 0;
  std::int64_t swapUsedBytes = 0;
  std::optional<double> cpuTempCelsius{};
  std::optional<double> gpuTempCelsius{};
  std::optional<double> socTempCelsius{};
  std::optional<std::int64_t> fanMaxRPM{};
  std::optional<double> systemWatts{};
  std::int64_t healthScore = 0;
  std::string thermalState{};
  std::optional<std::int64_t> nvmeHealthPercent{};

  // The processor temperature, else the system-on-chip one, else the graphics one.
  std::optional<double> headlineTempCelsius() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnPulseLiveStatus&, const TarnPulseLiveStatus&) = default;

  static TarnPulseLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnPulseLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
