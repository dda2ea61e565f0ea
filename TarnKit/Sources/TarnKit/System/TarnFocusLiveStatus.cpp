/*
 * Converts the focus status record to a JSON object and back, and derives its progress and
 * freshness. Reading goes through make(), which forces the numbers into their ranges; encoded()
 * writes the fields as they stand, so a record filled in by hand is bounded only if its owner
 * passes it through make() first.
 */
#include "TarnKit/System/TarnFocusLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

// Works on its own copy, so the caller's record is unchanged. Remaining -5, total 0 and score 140
// become 0, 1 and 100. Remaining time is not capped by the total: 2000 of 1500 stays as it is.
TarnFocusLiveStatus TarnFocusLiveStatus::make(TarnFocusLiveStatus f) {
  f.remainingSeconds = std::max<std::int64_t>(f.remainingSeconds, 0);
  f.totalSeconds = std::max<std::int64_t>(f.totalSeconds, 1);
  f.lockedAppsCount = std::max<std::int64_t>(f.lockedAppsCount, 0);
  f.blockedDomainsCount = std::max<std::int64_t>(f.blockedDomainsCount, 0);
  f.focusScorePercent = std::clamp<std::int64_t>(f.focusScorePercent, 0, 100);
  f.completedSessionsToday = std::max<std::int64_t>(f.completedSessionsToday, 0);
  f.currentStreakDays = std::max<std::int64_t>(f.currentStreakDays, 0);
  // std::max with this value first would let a NaN through, as comparing it with 0 is false.
  f.todayProductiveSeconds = atLeastZero(f.todayProductiveSeconds);
  return f;
}

double TarnFocusLiveStatus::progress() const {
  // The fields are public, so a total of 0 can get here without make(); raising it again avoids a
  // division by zero.
  const double total = static_cast<double>(std::max<std::int64_t>(totalSeconds, 1));
  // 375 seconds left of 1500 gives 0.75; 2000 left of 1500 gives about -0.33, which is clamped to
  // 0.
  return clampedUnit(1.0 - static_cast<double>(remainingSeconds) / total);
}

bool TarnFocusLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnFocusLiveStatus TarnFocusLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  // Taking the defaults from a fresh record keeps their values in one place, the member
  // initializers.
  const TarnFocusLiveStatus d;  // the defaults
  // Designated initializers must follow the order of declaration, so a new field goes at the same
  // place here as in the struct. The three optional texts have no default to fall back on and stay
  // empty when absent.
  return make(TarnFocusLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .isRunning = r.optionalOr("isRunning", d.isRunning),
      .isBreak = r.optionalOr("isBreak", d.isBreak),
      .sessionModeRaw = r.optionalOr("sessionModeRaw", d.sessionModeRaw),
      .remainingSeconds = r.optionalOr("remainingSeconds", d.remainingSeconds),
      .totalSeconds = r.optionalOr("totalSeconds", d.totalSeconds),
      .currentIntention = r.optionalOr("currentIntention", d.currentIntention),
      .activeTaskID = r.optional<std::string>("activeTaskID"),
      .activeTaskTitle = r.optional<std::string>("activeTaskTitle"),
      .activeProjectName = r.optional<std::string>("activeProjectName"),
      .isShieldActive = r.optionalOr("isShieldActive", d.isShieldActive),
      .lockedAppsCount = r.optionalOr("lockedAppsCount", d.lockedAppsCount),
      .blockedDomainsCount = r.optionalOr("blockedDomainsCount", d.blockedDomainsCount),
      .isStrictMode = r.optionalOr("isStrictMode", d.isStrictMode),
      .isAmbientPlaying = r.optionalOr("isAmbientPlaying", d.isAmbientPlaying),
      .focusScorePercent = r.optionalOr("focusScorePercent", d.focusScorePercent),
      .completedSessionsToday = r.optionalOr("completedSessionsToday", d.completedSessionsToday),
      .currentStreakDays = r.optionalOr("currentStreakDays", d.currentStreakDays),
      .todayProductiveSeconds = r.optionalOr("todayProductiveSeconds", d.todayProductiveSeconds),
      .isDockedInsideTarnTask = r.optionalOr("isDockedInsideTarnTask", d.isDockedInsideTarnTask),
  });
}

std::string TarnFocusLiveStatus::encoded() const {
  // The keys must match those read in fromJSON(): a field added here alone is lost on reading, and
  // one added there alone reads back as its default.
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("isRunning", isRunning)
      .add("isBreak", isBreak)
      .add("sessionModeRaw", sessionModeRaw)
      .add("remainingSeconds", remainingSeconds)
      .add("totalSeconds", totalSeconds)
      .add("currentIntention", currentIntention)
      .add("activeTaskID", activeTaskID)
      .add("activeTaskTitle", activeTaskTitle)
      .add("activeProjectName", activeProjectName)
      .add("isShieldActive", isShieldActive)
      .add("lockedAppsCount", lockedAppsCount)
      .add("blockedDomainsCount", blockedDomainsCount)
      .add("isStrictMode", isStrictMode)
      .add("isAmbientPlaying", isAmbientPlaying)
      .add("focusScorePercent", focusScorePercent)
      .add("completedSessionsToday", completedSessionsToday)
      .add("currentStreakDays", currentStreakDays)
      .add("todayProductiveSeconds", todayProductiveSeconds)
      .add("isDockedInsideTarnTask", isDockedInsideTarnTask)
      .finish();
}

// The result can be empty, so check it before use.
std::optional<TarnFocusLiveStatus> TarnFocusLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnFocusLiveStatus>(bytes);
}

}  // namespace tarnkit
