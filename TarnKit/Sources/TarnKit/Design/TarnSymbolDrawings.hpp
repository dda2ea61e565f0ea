// The symbols that the icon theme has no close match for, drawn here: a
// ladybug for bug reports, an "i" in a ring, a bolt and a cross cut out of a
// filled disc, a globe plain enough to read at 11 points, a QR code, a
// thermometer, a memory chip, a price tag, an exclamation mark and a cross cut
// out of an octagon, two speech bubbles (filled, and outlined with an
// exclamation mark), a bar chart, a plus in a ring, a tick cut out of a disc
// and a page under a magnifying glass. Each is one filled outline in a 24 by 24
// box (y down), which the symbol table scales and tints like a theme icon. Pure
// functions; any thread.
#pragma once

#include <QPainterPath>

namespace tarnkit {

inline constexpr qreal tarnSymbolDrawingBox = 24;

QPainterPath tarnLadybugSymbol();
QPainterPath tarnInfoCircleSymbol();
QPainterPath tarnBoltCircleFillSymbol();
QPainterPath tarnXmarkCircleFillSymbol();
QPainterPath tarnGlobeSymbol();
QPainterPath tarnQRCodeSymbol();
QPainterPath tarnThermometerMediumSymbol();
QPainterPath tarnMemoryChipSymbol();
QPainterPath tarnTagFillSymbol();
QPainterPath tarnExclamationOctagonFillSymbol();
QPainterPath tarnXmarkOctagonFillSymbol();
QPainterPath tarnTwoBubblesFillSymbol();
QPainterPath tarnTwoBubblesExclamationSymbol();
QPainterPath tarnBarChartSymbol();
QPainterPath tarnPlusCircleSymbol();
QPainterPath tarnCheckmarkCircleFillSymbol();
QPainterPath tarnDocumentSearchSymbol();

}  // namespace tarnkit
