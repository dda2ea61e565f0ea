/*
 * Carries the music app's playback record between memory and JSON text, and works out progress and
 * freshness from its fields. A record can come from make, with its numbers bounded, or from
 * decoding, with them as written, so progress does its own checks and serves both. The key names
 * in fromJSON and encoded must stay in step.
 */
#include "TarnKit/System/TarnMusicLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

TarnMusicLiveStatus TarnMusicLiveStatus::make(TarnMusicLiveStatus fields) {
  fields.elapsedSeconds = atLeastZero(fields.elapsedSeconds);
  fields.durationSeconds = atLeastZero(fields.durationSeconds);
  fields.volume = clampedUnit(fields.volume);
  return fields;
}

double TarnMusicLiveStatus::progress() const {
  // Written as a negation so that a NaN duration also gives 0, and the division never sees a zero.
  // Then 90 of 180 seconds gives 0.5, and 200 of 180 is held at 1.
  if (!(durationSeconds > 0)) return 0;
  return clampedUnit(elapsedSeconds / durationSeconds);
}

bool TarnMusicLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnMusicLiveStatus TarnMusicLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnMusicLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .title = r.required<std::string>("title"),
      .artist = r.required<std::string>("artist"),
      .album = r.required<std::string>("album"),
      .qualityBadge = r.required<std::string>("qualityBadge"),
      .isPlaying = r.required<bool>("isPlaying"),
      .elapsedSeconds = r.required<double>("elapsedSeconds"),
      .durationSeconds = r.required<double>("durationSeconds"),
      .volume = r.required<double>("volume"),
  };
}

std::string TarnMusicLiveStatus::encoded() const {
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("title", title)
      .add("artist", artist)
      .add("album", album)
      .add("qualityBadge", qualityBadge)
      .add("isPlaying", isPlaying)
      .add("elapsedSeconds", elapsedSeconds)
      .add("durationSeconds", durationSeconds)
      .add("volume", volume)
      .finish();
}

std::optional<TarnMusicLiveStatus> TarnMusicLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnMusicLiveStatus>(bytes);
}

}  // namespace tarnkit
