/*
 * Turns the mixer's status record into JSON text and back, and answers simple questions about a
 * record in memory. On reading, the status takes its own keys and then builds its channels through
 * the item's fromJSON; on writing, the channels are encoded first and go into the array as
 * finished JSON. Readers and writers name their keys separately, so a key changed on one side only
 * makes a written record unreadable.
 */
#include "TarnKit/System/TarnMixerLiveStatus.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

#include <algorithm>

namespace tarnkit {

using platform::Json;
using platform::JsonReader;

TarnMixerAudioAppItem TarnMixerAudioAppItem::make(TarnMixerAudioAppItem fields) {
  // A channel may go up to 2, twice the master volume's limit: 2.5 becomes 2, while 1.5 stays.
  fields.volume = clampedUnit(fields.volume, 2.0);
  fields.rmsLevel = static_cast<float>(atLeastZero(fields.rmsLevel));
  return fields;
}

TarnMixerAudioAppItem TarnMixerAudioAppItem::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnMixerAudioAppItem{
      .id = r.required<std::string>("id"),
      .bundleID = r.required<std::string>("bundleID"),
      .appName = r.required<std::string>("appName"),
      .isPlayingAudio = r.required<bool>("isPlayingAudio"),
      .isMuted = r.required<bool>("isMuted"),
      .volume = r.required<double>("volume"),
      .rmsLevel = readFloat(r, "rmsLevel"),
  };
}

std::string TarnMixerAudioAppItem::encoded() const {
  return TarnJsonObjectWriter()
      .add("id", id)
      .add("bundleID", bundleID)
      .add("appName", appName)
      .add("isPlayingAudio", isPlayingAudio)
      .add("isMuted", isMuted)
      .add("volume", volume)
      .addFloat("rmsLevel", rmsLevel)
      .finish();
}

TarnMixerLiveStatus TarnMixerLiveStatus::make(TarnMixerLiveStatus fields) {
  fields.masterVolume = clampedUnit(fields.masterVolume);
  return fields;
}

std::int64_t TarnMixerLiveStatus::activePlayingCount() const {
  // A muted channel that plays counts only as muted. With one channel playing, one playing but
  // muted and one silent and muted, this gives 1 and mutedCount gives 2.
  return std::ranges::count_if(channels, [](const auto& c) { return c.isPlayingAudio && !c.isMuted; });
}

std::int64_t TarnMixerLiveStatus::mutedCount() const {
  return std::ranges::count_if(channels, [](const auto& c) { return c.isMuted; });
}

bool TarnMixerLiveStatus::isFresh(platform::Date now, double maxAgeSeconds) const {
  return isLiveRecordFresh(timestamp, senderPID, now, maxAgeSeconds);
}

TarnMixerLiveStatus TarnMixerLiveStatus::fromJSON(const Json& json) {
  JsonReader r(json);
  return TarnMixerLiveStatus{
      .timestamp = r.required<platform::Date>("timestamp"),
      .senderPID = r.required<std::int32_t>("senderPID"),
      .masterVolume = r.required<double>("masterVolume"),
      .outputDeviceName = r.required<std::string>("outputDeviceName"),
      .channels = readRecordList<TarnMixerAudioAppItem>(r, "channels"),
  };
}

std::string TarnMixerLiveStatus::encoded() const {
  return TarnJsonObjectWriter()
      .add("timestamp", timestamp)
      .add("senderPID", senderPID)
      .add("masterVolume", masterVolume)
      .add("outputDeviceName", outputDeviceName)
      .addEncodedArray("channels", encodedRecords(channels))
      .finish();
}

std::optional<TarnMixerLiveStatus> TarnMixerLiveStatus::decode(std::string_view bytes) {
  return decodeLiveRecord<TarnMixerLiveStatus>(bytes);
}

}  // namespace tarnkit
