// The live status of the suite's task planner app in "tarntask-live.json":
// today's counts and capacity, the task suggested next, and where its mini panel
// and main window stand on screen (for the focus dock's drop test). Written and
// read by the telemetry bus.
//
// Tolerant: only `timestamp` and `senderPID` are required; any other key that is
// missing or null takes its default, and a present count is bounded as `make`
// bounds it. A present value of the wrong type, or a malformed frame, still
// rejects the document. Frames are read as they stand.
#pragma once

#include "TarnKit/System/TarnScreenRect.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnTaskLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::int64_t openTodayCount = 0;          // at least 0
  std::int64_t completedTodayCount = 0;     // at least 0
  std::int64_t overdueCount = 0;            // at least 0
  std::int64_t inProgressCount = 0;         // at least 0
  std::int64_t plannedMinutesToday = 0;     // at least 0
  std::int64_t dailyCapacityMinutes = 360;  // at least 30
  std::optional<std::string> nextBestTaskID{};
  std::optional<std::string> nextBestTaskTitle{};
  std::int64_t nextBestTaskMinutes = 25;  // at least 5
  std::optional<TarnScreenRect> miniPanelFrame{};
  std::optional<TarnScreenRect> studioWindowFrame{};
  bool isFocusDockedInside = false;

  // The record with the bounds applied to the counts; frames are not touched
  // (build them with TarnScreenRect::make).
  static TarnTaskLiveStatus make(TarnTaskLiveStatus fields);

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnTaskLiveStatus&, const TarnTaskLiveStatus&) = default;

  static TarnTaskLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnTaskLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
