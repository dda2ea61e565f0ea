// The nine product palettes of the kit's dark glass look. Each suite app picks one
// for its windows: a three-stop ground gradient (drawn by TarnGroundBackground)
// and an accent colour (read by the feedback form and the version sheet). The raw
// value is the case name, which is also the JSON form. Pure values; any thread.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <QColor>

#include <array>
#include <string_view>
#include <utility>

namespace tarnkit {

enum class TarnProductPalette {
  deepViolet,
  deepCrimson,
  deepAmber,
  deepEmerald,
  deepCobalt,
  deepIndigo,
  deepAbyss,
  deepCoral,
  deepCyan,
};

struct TarnGroundStops {
  QColor topLeft;
  QColor middle;
  QColor bottomRight;
};

struct TarnRGB {
  double r, g, b;
  friend bool operator==(const TarnRGB&, const TarnRGB&) = default;
};

TarnGroundStops groundStops(TarnProductPalette palette);
QColor accentColor(TarnProductPalette palette);
// The ground stops as stored three-decimal channels, top-left, middle, bottom-right.
const std::array<TarnRGB, 3>& rgbStops(TarnProductPalette palette);

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnProductPalette> {
  using P = tarnkit::TarnProductPalette;
  static constexpr std::pair<P, std::string_view> table[] = {
      {P::deepViolet, "deepViolet"},   {P::deepCrimson, "deepCrimson"}, {P::deepAmber, "deepAmber"},
      {P::deepEmerald, "deepEmerald"}, {P::deepCobalt, "deepCobalt"},   {P::deepIndigo, "deepIndigo"},
      {P::deepAbyss, "deepAbyss"},     {P::deepCoral, "deepCoral"},     {P::deepCyan, "deepCyan"},
  };
};
