/*
 * Builds, reads, writes and orders live tiles. make() normalises its input by clamping the
 * progress and filling in a symbol, while fromJSON() bypasses it and keeps what the document
 * holds. encoded() and decode() convert to and from file bytes, and sortInTileOrder() arranges a
 * list in place.
 */
#include "TarnKit/System/TarnLiveActivityTile.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

TarnLiveActivityTile TarnLiveActivityTile::make(const TarnLiveActivityTileFields& f) {
  std::optional<double> progress;
  // A progress of 1.7 becomes 1 and -0.2 becomes 0; an absent one stays absent rather than turning
  // into 0.
  if (f.progress) progress = clampedUnit(*f.progress);
  // The tarnkit:: qualifier is needed below because the member symbolName hides the free function.
  // An empty symbol string counts as present and is kept.
  return TarnLiveActivityTile{
      .app = f.app,
      .timestamp = f.timestamp,
      .senderPID = f.senderPID,
      .titleEN = f.titleEN,
      .titleTR = f.titleTR,
      .primaryMetric = f.primaryMetric,
      .secondaryMetric = f.secondaryMetric,
      .progress = progress,
      .symbolName = f.symbolName.value_or(std::string(tarnkit::symbolName(f.app))),
      .tone = f.tone,
      .priority = f.priority,
  };
}

std::string TarnLiveActivityTile::id() const { return std::string(platform::rawValue(app)); }

bool TarnLiveActivityTile::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnLiveActivityTile TarnLiveActivityTile::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnLiveActivityTile{
      .app = r.required<TarnSuiteApp>("app"),
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .titleEN = r.required<std::string>("titleEN"),
      .titleTR = r.required<std::string>("titleTR"),
      .primaryMetric = r.required<std::string>("primaryMetric"),
      .secondaryMetric = r.optional<std::string>("secondaryMetric"),
      .progress = r.optional<double>("progress"),
      .symbolName = r.required<std::string>("symbolName"),
      .tone = r.required<Tone>("tone"),
      .priority = r.required<std::int64_t>("priority"),
  };
}

std::string TarnLiveActivityTile::encoded() const {
  return TarnJsonObjectWriter()
      .add("app", app)
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("titleEN", titleEN)
      .add("titleTR", titleTR)
      .add("primaryMetric", primaryMetric)
      .add("secondaryMetric", secondaryMetric)
      .add("progress", progress)
      .add("symbolName", symbolName)
      .add("tone", tone)
      .add("priority", priority)
      .finish();
}

std::optional<TarnLiveActivityTile> TarnLiveActivityTile::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnLiveActivityTile>(bytes);
}

void sortInTileOrder(std::vector<TarnLiveActivityTile>& tiles) {
  std::ranges::stable_sort(tiles, [](const TarnLiveActivityTile& a, const TarnLiveActivityTile& b) {
    // Both comparisons are strict, as the sort requires, so equal tiles compare false either way.
    // Priorities 5 at 10:00, 5 at 10:05 and 9 at 09:00 come out as 9, then 10:05, then 10:00.
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.timestamp > b.timestamp;
  });
}

}  // namespace tarnkit
