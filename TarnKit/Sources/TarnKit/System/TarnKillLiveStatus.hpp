// The live status of the suite's process-killer app in "tarnkill-live.json":
// process counts, unresponsive and leaking apps, frozen processes, the focus
// profile and listening ports. Written and read by the telemetry bus; the
// quick-actions strip labels its chip with `problematicCount`. Strict: a missing,
// null or mistyped required key rejects the whole document.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

struct TarnKillLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::int64_t totalProcessCount = 0;
  std::int64_t unresponsiveCount = 0;
  std::int64_t problematicCount = 0;
  std::vector<std::string> unresponsiveAppNames{};
  std::int64_t memoryLeakCount = 0;
  std::vector<std::int32_t> autoFrozenPIDs{};
  std::optional<std::string> activeFocusProfileName{};
  std::int64_t reclaimedFocusBytes = 0;
  std::int64_t listeningPortCount = 0;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnKillLiveStatus&, const TarnKillLiveStatus&) = default;

  static TarnKillLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;
  static std::optional<TarnKillLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
