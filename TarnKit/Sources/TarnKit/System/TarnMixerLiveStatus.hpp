// The live status of the suite's audio mixer app in "tarnmixer-live.json": the
// master volume, the output device and one channel per app in the mixer.
// Written and read by the telemetry bus. Strict: a missing, null or mistyped
// required key, in the status or in any one channel, rejects the whole document.
// `make` is the initialiser that applies the bounds; decoding keeps the values
// as they stand.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// One app in the mixer, identified by `id`.
struct TarnMixerAudioAppItem {
  std::string id{};
  std::string bundleID{};
  std::string appName{};
  bool isPlayingAudio = false;
  bool isMuted = false;
  double volume = 1;   // 0...2 when built by make
  float rmsLevel = 0;  // not negative when built by make

  static TarnMixerAudioAppItem make(TarnMixerAudioAppItem fields);

  friend bool operator==(const TarnMixerAudioAppItem&, const TarnMixerAudioAppItem&) = default;

  static TarnMixerAudioAppItem fromJSON(const platform::Json& json);
  std::string encoded() const;
};

struct TarnMixerLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  double masterVolume = 1;  // 0...1 when built by make
  std::string outputDeviceName{};
  std::vector<TarnMixerAudioAppItem> channels{};

  static TarnMixerLiveStatus make(TarnMixerLiveStatus fields);

  // Channels that play and are not muted.
  std::int64_t activePlayingCount() const;
  // Muted channels, playing or not.
  std::int64_t mutedCount() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnMixerLiveStatus&, const TarnMixerLiveStatus&) = default;

  static TarnMixerLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnMixerLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
