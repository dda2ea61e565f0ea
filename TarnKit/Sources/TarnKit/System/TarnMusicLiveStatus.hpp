// The live status of the suite's music app in "tarnmusic-live.json": the current
// track, whether it plays, its position and length and the volume. Written and
// read by the telemetry bus. Strict: a missing, null or mistyped required key
// rejects the whole document. `make` is the initialiser that applies the bounds;
// decoding keeps the values as they stand.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

struct TarnMusicLiveStatus {
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::string title{};
  std::string artist{};
  std::string album{};
  std::string qualityBadge{};
  bool isPlaying = false;
  double elapsedSeconds = 0;   // at least 0 when built by make
  double durationSeconds = 0;  // at least 0 when built by make
  double volume = 1;           // 0...1 when built by make

  static TarnMusicLiveStatus make(TarnMusicLiveStatus fields);

  // Elapsed over duration within 0...1; 0 while the duration is not positive.
  double progress() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnMusicLiveStatus&, const TarnMusicLiveStatus&) = default;

  static TarnMusicLiveStatus fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnMusicLiveStatus> decode(std::string_view bytes);
};

}  // namespace tarnkit
