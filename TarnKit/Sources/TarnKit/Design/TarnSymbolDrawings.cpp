#include "TarnKit/Design/TarnSymbolDrawings.hpp"

#include <QPainterPathStroker>
#include <QPolygonF>

#include <initializer_list>

namespace tarnkit {
namespace {

QPainterPath circle(QPointF centre, qreal radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

QPainterPath strokeOf(const QPainterPath& centre, qreal width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  return stroker.createStroke(centre);
}

// The outline of a stroke along `lines` (pairs of points), `width` wide with round ends.
QPainterPath strokes(std::initializer_list<std::pair<QPointF, QPointF>> lines, qreal width) {
  QPainterPath centre;
  for (const auto& [from, to] : lines) {
    centre.moveTo(from);
    centre.lineTo(to);
  }
  return strokeOf(centre, width);
}

const QPointF kCentre(12, 12);

}  // namespace

QPainterPath tarnLadybugSymbol() {
  QPainterPath body;
  body.addEllipse(QRectF(5, 7.6, 14, 15));
  QPainterPath bug = body.united(circle({12, 5.2}, 2.9));
  bug = bug.united(strokes({{{10.4, 3.2}, {8.2, 1.2}},
                            {{13.6, 3.2}, {15.8, 1.2}},
                            {{5.8, 11.2}, {2.4, 9.4}},
                            {{5.2, 15.2}, {1.8, 15.2}},
                            {{5.8, 19.2}, {2.4, 21}},
                            {{18.2, 11.2}, {21.6, 9.4}},
                            {{18.8, 15.2}, {22.2, 15.2}},
                            {{18.2, 19.2}, {21.6, 21}}},
                           1.5));
  // The seam between the wing cases, the neck, and the spots show through.
  QPainterPath cut;
  cut.addRect(QRectF(11.35, 9.2, 1.3, 13.6));
  cut.addRect(QRectF(7, 7.7, 10, 0.9));
  cut = cut.united(circle({8.9, 12.6}, 1.55)).united(circle({15.1, 12.6}, 1.55));
  cut = cut.united(circle({9.1, 17.8}, 1.45)).united(circle({14.9, 17.8}, 1.45));
  return bug.subtracted(cut);
}

QPainterPath tarnInfoCircleSymbol() {
  QPainterPath symbol = circle(kCentre, 10.2).subtracted(circle(kCentre, 8.4));
  symbol = symbol.united(circle({12, 7.4}, 1.35));
  QPainterPath stem;
  stem.addRoundedRect(QRectF(10.9, 10.1, 2.2, 7.6), 1.1, 1.1);
  return symbol.united(stem);
}

QPainterPath tarnBoltCircleFillSymbol() {
  QPainterPath bolt;
  bolt.addPolygon(QPolygonF({{14, 3.6}, {6.4, 13.6}, {11.1, 13.6}, {10, 20.4}, {17.6, 10.2}, {12.9, 10.2}}));
  bolt.closeSubpath();
  return circle(kCentre, 10.5).subtracted(bolt);
}

QPainterPath tarnXmarkCircleFillSymbol() {
  return circle(kCentre, 10.5).subtracted(strokes({{{8.2, 8.2}, {15.8, 15.8}}, {{15.8, 8.2}, {8.2, 15.8}}}, 2.3));
}

QPainterPath tarnGlobeSymbol() {
  // Outline, one meridian pair, the equator and the axis: few enough lines to
  // stay apart at small sizes.
  QPainterPath lines;
  lines.addEllipse(kCentre, 9.6, 9.6);
  lines.addEllipse(kCentre, 4.3, 9.6);
  lines.moveTo(2.4, 12);
  lines.lineTo(21.6, 12);
  lines.moveTo(12, 2.4);
  lines.lineTo(12, 21.6);
  return strokeOf(lines, 1.7);
}

}  // namespace tarnkit
