/*
 * Turns the task planner's live record into JSON and back, and keeps its counts within bounds.
 * decode leaves the parsing to the shared decodeLiveRecord template, and fromJSON ends in make, so
 * a record read from JSON has the same lower bounds as one built in code with make. encoded writes
 * the fields as they stand and does not bound them. The key names in fromJSON and encoded must
 * match, or a value is lost between writer and reader.
 */
#include "TarnKit/System/TarnTaskLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

namespace {

// An absent key is no error and gives no frame; one that is found goes to
// TarnScreenRect::fromJSON, so a bad frame is not quietly read as absent.
std::optional<TarnScreenRect> readFrame(const JsonReader& r, std::string_view key) {
  const Json* frame = r.find(key);
  if (frame == nullptr) return std::nullopt;
  return TarnScreenRect::fromJSON(*frame);
}

}  // namespace

// Works on its own copy and returns it. Only lower bounds apply: a capacity of 10 becomes 30 and
// an overdue count of -2 becomes 0, while large values pass unchanged.
TarnTaskLiveStatus TarnTaskLiveStatus::make(TarnTaskLiveStatus f) {
  f.openTodayCount = std::max<std::int64_t>(f.openTodayCount, 0);
  f.completedTodayCount = std::max<std::int64_t>(f.completedTodayCount, 0);
  f.overdueCount = std::max<std::int64_t>(f.overdueCount, 0);
  f.inProgressCount = std::max<std::int64_t>(f.inProgressCount, 0);
  f.plannedMinutesToday = std::max<std::int64_t>(f.plannedMinutesToday, 0);
  f.dailyCapacityMinutes = std::max<std::int64_t>(f.dailyCapacityMinutes, 30);
  f.nextBestTaskMinutes = std::max<std::int64_t>(f.nextBestTaskMinutes, 5);
  return f;
}

bool TarnTaskLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnTaskLiveStatus TarnTaskLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  const TarnTaskLiveStatus d;  // the defaults
  // A missing key takes its default before the bounds apply: no dailyCapacityMinutes gives 360, a
  // present 10 gives 30.
  return make(TarnTaskLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .openTodayCount = r.optionalOr("openTodayCount", d.openTodayCount),
      .completedTodayCount = r.optionalOr("completedTodayCount", d.completedTodayCount),
      .overdueCount = r.optionalOr("overdueCount", d.overdueCount),
      .inProgressCount = r.optionalOr("inProgressCount", d.inProgressCount),
      .plannedMinutesToday = r.optionalOr("plannedMinutesToday", d.plannedMinutesToday),
      .dailyCapacityMinutes = r.optionalOr("dailyCapacityMinutes", d.dailyCapacityMinutes),
      .nextBestTaskID = r.optional<std::string>("nextBestTaskID"),
      .nextBestTaskTitle = r.optional<std::string>("nextBestTaskTitle"),
      .nextBestTaskMinutes = r.optionalOr("nextBestTaskMinutes", d.nextBestTaskMinutes),
      .miniPanelFrame = readFrame(r, "miniPanelFrame"),
      .studioWindowFrame = readFrame(r, "studioWindowFrame"),
      .isFocusDockedInside = r.optionalOr("isFocusDockedInside", d.isFocusDockedInside),
  });
}

std::string TarnTaskLiveStatus::encoded() const {
  TarnJsonObjectWriter w;
  w.add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("openTodayCount", openTodayCount)
      .add("completedTodayCount", completedTodayCount)
      .add("overdueCount", overdueCount)
      .add("inProgressCount", inProgressCount)
      .add("plannedMinutesToday", plannedMinutesToday)
      .add("dailyCapacityMinutes", dailyCapacityMinutes)
      .add("nextBestTaskID", nextBestTaskID)
      .add("nextBestTaskTitle", nextBestTaskTitle)
      .add("nextBestTaskMinutes", nextBestTaskMinutes);
  // An encoded frame is already JSON text, so it goes in through addEncoded; an empty one leaves
  // its key out, which readFrame takes as no frame.
  if (miniPanelFrame) w.addEncoded("miniPanelFrame", miniPanelFrame->encoded());
  if (studioWindowFrame) w.addEncoded("studioWindowFrame", studioWindowFrame->encoded());
  w.add("isFocusDockedInside", isFocusDockedInside);
  return w.finish();
}

std::optional<TarnTaskLiveStatus> TarnTaskLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnTaskLiveStatus>(bytes);
}

}  // namespace tarnkit
