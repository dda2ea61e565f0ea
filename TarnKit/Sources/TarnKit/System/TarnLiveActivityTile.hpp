// One generic live tile that any suite app may publish about what it is doing:
// a title in English and Turkish, a main and an optional second figure, an
// optional progress, an icon, a tone and a priority. The telemetry bus keeps one
// tile file per app in "LiveTiles" and returns the fresh tiles in tile order.
// Strict: a missing, null or mistyped required key, an unknown app or an unknown
// tone rejects the tile document.
#pragma once

#include "TarnKit/System/TarnSuiteApp.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

enum class TarnLiveActivityTileTone { neutral, active, success, warning, danger };

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnLiveActivityTileTone> {
  using T = tarnkit::TarnLiveActivityTileTone;
  static constexpr std::pair<T, std::string_view> table[] = {
      {T::neutral, "neutral"}, {T::active, "active"}, {T::success, "success"},
      {T::warning, "warning"}, {T::danger, "danger"},
  };
};

namespace tarnkit {

// The arguments of TarnLiveActivityTile::make.
struct TarnLiveActivityTileFields {
  TarnSuiteApp app{};
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::string titleEN{};
  std::string titleTR{};
  std::string primaryMetric{};
  std::optional<std::string> secondaryMetric = std::nullopt;
  std::optional<double> progress = std::nullopt;         // clamped to 0...1 when present
  std::optional<std::string> symbolName = std::nullopt;  // absent: the app's own symbol
  TarnLiveActivityTileTone tone = TarnLiveActivityTileTone::neutral;
  std::int64_t priority = 0;
};

struct TarnLiveActivityTile {
  using Tone = TarnLiveActivityTileTone;

  TarnSuiteApp app{};
  platform::Date timestamp{};
  std::int32_t senderPID = 0;
  std::string titleEN{};
  std::string titleTR{};
  std::string primaryMetric{};
  std::optional<std::string> secondaryMetric{};
  std::optional<double> progress{};
  std::string symbolName{};
  Tone tone = Tone::neutral;
  std::int64_t priority = 0;  // higher comes first

  // The initialiser: clamps a present progress (not a number: 0) and falls back
  // to the app's symbol; everything else is stored unchanged.
  static TarnLiveActivityTile make(const TarnLiveActivityTileFields& fields);

  // The app's raw name: at most one tile per app.
  std::string id() const;

  bool isFresh(platform::Date now, double maxAgeSeconds) const;

  friend bool operator==(const TarnLiveActivityTile&, const TarnLiveActivityTile&) = default;

  // Reading takes `progress` and `symbolName` as they stand.
  static TarnLiveActivityTile fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
  static std::optional<TarnLiveActivityTile> decode(std::string_view bytes);
};

// Tile order, a stable sort: higher priority first, at equal priority the later
// time stamp first; tiles equal in both keep their order.
void sortInTileOrder(std::vector<TarnLiveActivityTile>& tiles);

}  // namespace tarnkit
