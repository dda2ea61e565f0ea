// The live status of the suite's focus timer app in "tarnfocus-live.json": the
// session, the task worked on, the shield, scores and whether its panel is
// docked inside the task app. Written and read by the telemetry bus.
//
// Tolerant: only `timestamp` and `senderPID` are required; any other key that is
// missing or null takes its default, and a present value is bounded as `make`
// bounds it. A present value of the wrong type still rejects the document.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnFocusLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  bool isRunning = false;
  bool isBreak = false;
  std::string sessionModeRaw = "pomodoro25";
  std::int64_t remainingSeconds = 1500;  // at least 0
  std::int64_t totalSeconds = 1500;      // at least 1
  std::string currentIntention{};
  std::optional<std::string> activeTaskID{};
  std::optional<std::string> activeTaskTitle{};
  std::optional<std::string> activeProjectName{};
  bool isShieldActive = false;
  std::int64_t lockedAppsCount = 0;      // at least 0
  std::int64_t blockedDomainsCount = 0;  // at least 0
  bool isStrictMode = false;
  bool isAmbientPlaying = false;
  std::int64_t focusScorePercent = 0;       // 0...100
  std::int64_t completedSessionsToday = 0;  // at least 0
  std::int64_t currentStreakDays = 0;       // at least 0
  double todayProductiveSeconds = 0;        // at least 0 (not a number: 0)
  bool isDockedInsideTarnTask = false;

  // The record with the bounds applied.
  static TarnFocusLiveStatus make(TarnFocusLiveStatus fields);

  // 1 − remaining ÷ max(total, 1), within 0...1.
  double progress() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnFocusLiveStatus&, const TarnFocusLiveStatus&) = default;

  static TarnFocusLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnFocusLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
