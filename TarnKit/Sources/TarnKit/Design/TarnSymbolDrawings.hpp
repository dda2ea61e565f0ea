// The symbols that the icon theme has no close match for, drawn here: a
// ladybug for bug reports, an "i" in a ring, a bolt and a cross cut out of a
// filled disc, and a globe plain enough to read at 11 points. Each is one filled
// outline in a 24 by 24 box (y down), which the symbol table scales and tints
// like a theme icon. Pure functions; any thread.
#pragma once

#include <QPainterPath>

namespace tarnkit {

inline constexpr qreal tarnSymbolDrawingBox = 24;

QPainterPath tarnLadybugSymbol();
QPainterPath tarnInfoCircleSymbol();
QPainterPath tarnBoltCircleFillSymbol();
QPainterPath tarnXmarkCircleFillSymbol();
QPainterPath tarnGlobeSymbol();

}  // namespace tarnkit
