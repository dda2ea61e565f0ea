#include "TarnKit/Design/TarnSymbolDrawings.hpp"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <initializer_list>
#include <numbers>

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

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QPainterPath rect(const QRectF& area) {
  QPainterPath path;
  path.addRect(area);
  return path;
}

// A regular octagon around the centre, a flat edge on top, like a stop sign.
QPainterPath octagon(qreal radius) {
  QPolygonF corners;
  for (int i = 0; i < 8; ++i) {
    const qreal angle = (22.5 + 45 * i) * std::numbers::pi / 180;
    corners << kCentre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
  }
  QPainterPath path;
  path.addPolygon(corners);
  path.closeSubpath();
  return path;
}

// An exclamation mark standing in the middle of the box.
QPainterPath exclamationMark(qreal top, qreal bottom) {
  return roundedRect(QRectF(10.9, top, 2.2, bottom - top), 1.1).united(circle({12, bottom + 2.6}, 1.35));
}

QPainterPath crossStrokes(qreal from, qreal to, qreal width) {
  return strokes({{{from, from}, {to, to}}, {{to, from}, {from, to}}}, width);
}

// A speech bubble: a rounded body with its tail at the bottom, on the left or
// on the right.
QPainterPath bubble(const QRectF& body, bool tailOnLeft) {
  QPainterPath path = roundedRect(body, 3.4);
  const qreal x = tailOnLeft ? body.left() + 2.2 : body.right() - 2.2;
  const qreal outward = tailOnLeft ? -1 : 1;
  QPainterPath tail;
  tail.addPolygon(QPolygonF(
      {{x, body.bottom() - 1.5}, {x + outward * 0.6, body.bottom() + 3.6}, {x - outward * 4.2, body.bottom() - 1.5}}));
  tail.closeSubpath();
  return path.united(tail);
}

QPainterPath grown(const QPainterPath& path, qreal margin) { return path.united(strokeOf(path, 2 * margin)); }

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

QPainterPath tarnQRCodeSymbol() {
  // Three finder squares in the corners and a scatter of modules in the fourth.
  QPainterPath code;
  for (const QPointF corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
    code = code.united(
        rect(QRectF(corner, QSizeF(7, 7))).subtracted(rect(QRectF(corner + QPointF(1.6, 1.6), QSizeF(3.8, 3.8)))));
    code = code.united(rect(QRectF(corner + QPointF(2.6, 2.6), QSizeF(1.8, 1.8))));
  }
  for (const QPointF module :
       {QPointF(14, 14), QPointF(18.6, 14), QPointF(16.3, 16.3), QPointF(14, 18.6), QPointF(18.6, 18.6)})
    code = code.united(rect(QRectF(module, QSizeF(2.4, 2.4))));
  return code;
}

QPainterPath tarnThermometerMediumSymbol() {
  // A tube on a bulb, filled to half way, with a scale beside it.
  const QPainterPath outside = roundedRect(QRectF(9.2, 1.8, 5.6, 16), 2.8).united(circle({12, 18.2}, 4.2));
  const QPainterPath inside = roundedRect(QRectF(10.8, 3.4, 2.4, 14), 1.2).united(circle({12, 18.2}, 2.6));
  const QPainterPath level = rect(QRectF(10.8, 10, 2.4, 8)).united(circle({12, 18.2}, 2.6));
  QPainterPath thermometer = outside.subtracted(inside).united(level);
  return thermometer.united(strokes({{{16.8, 5}, {19, 5}}, {{16.8, 8.5}, {19, 8.5}}, {{16.8, 12}, {19, 12}}}, 1.5));
}

QPainterPath tarnMemoryChipSymbol() {
  // A chip with a row of pins along its top and bottom and the mark of pin one.
  QPainterPath chip = roundedRect(QRectF(4.5, 6, 15, 12), 1.8);
  for (const qreal x : {6.6, 9.8, 13.0, 16.2}) {
    chip = chip.united(roundedRect(QRectF(x, 2.4, 1.6, 4.2), 0.6));
    chip = chip.united(roundedRect(QRectF(x, 17.4, 1.6, 4.2), 0.6));
  }
  return chip.subtracted(circle({7.8, 9.2}, 1.25));
}

QPainterPath tarnTagFillSymbol() {
  // A price tag, its point to the upper left, with the hole for its string.
  QPainterPath tag;
  tag.addPolygon(QPolygonF({{2.6, 12}, {8.6, 6}, {20.4, 6}, {20.4, 18}, {8.6, 18}}));
  tag.closeSubpath();
  tag = grown(tag, 0.9).subtracted(circle({8.4, 12}, 1.8));
  QTransform turn;
  turn.translate(12, 12);
  turn.rotate(45);
  turn.translate(-12, -12);
  return turn.map(tag);
}

QPainterPath tarnExclamationOctagonFillSymbol() { return octagon(10.8).subtracted(exclamationMark(6, 13.8)); }

QPainterPath tarnXmarkOctagonFillSymbol() { return octagon(10.8).subtracted(crossStrokes(8.2, 15.8, 2.3)); }

QPainterPath tarnTwoBubblesFillSymbol() {
  // The back bubble keeps a gap around the front one, so both read as bubbles.
  const QPainterPath back = bubble(QRectF(1.5, 2.5, 13, 10), true);
  const QPainterPath front = bubble(QRectF(9.5, 8.5, 13, 10), false);
  return back.subtracted(grown(front, 1.3)).united(front);
}

QPainterPath tarnTwoBubblesExclamationSymbol() {
  // Both bubbles drawn as outlines, the front one with an exclamation mark.
  const QPainterPath back = bubble(QRectF(1.8, 2.8, 12.6, 9.6), true);
  const QPainterPath front = bubble(QRectF(9.6, 8.6, 12.6, 9.6), false);
  const QPainterPath backOutline = strokeOf(back, 1.6).subtracted(grown(front, 0.4));
  const QPainterPath frontOutline = strokeOf(front, 1.6);
  const QPainterPath mark = roundedRect(QRectF(15.1, 10.6, 1.8, 4.4), 0.9).united(circle({16, 16.4}, 1.05));
  return backOutline.united(frontOutline).united(mark);
}

QPainterPath tarnBarChartSymbol() {
  // Three bars standing on an axis.
  QPainterPath chart = roundedRect(QRectF(4.6, 11.5, 3.6, 7.5), 1);
  chart = chart.united(roundedRect(QRectF(10.2, 4.5, 3.6, 14.5), 1));
  chart = chart.united(roundedRect(QRectF(15.8, 8.5, 3.6, 10.5), 1));
  return chart.united(strokes({{{3, 21.2}, {21, 21.2}}}, 1.6));
}

QPainterPath tarnCheckmarkCircleFillSymbol() {
  QPainterPath tick;
  tick.moveTo(7.4, 12.4);
  tick.lineTo(10.6, 15.6);
  tick.lineTo(16.8, 8.8);
  QPainterPathStroker stroker;
  stroker.setWidth(2.4);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return circle(kCentre, 10.5).subtracted(stroker.createStroke(tick));
}

QPainterPath tarnDocumentSearchSymbol() {
  // A page of text with a magnifying glass over its lower corner.
  const QPainterPath lens = circle({15.6, 15.6}, 4.1);
  QPainterPath page = strokeOf(roundedRect(QRectF(3.6, 2, 12.4, 17.4), 1.8), 1.6);
  page = page.united(strokes({{{6.8, 6.4}, {12.8, 6.4}}, {{6.8, 9.6}, {12.8, 9.6}}, {{6.8, 12.8}, {9.4, 12.8}}}, 1.4));
  page = page.subtracted(grown(lens, 1.6));
  const QPainterPath glass = strokeOf(lens, 1.8).united(strokes({{{18.6, 18.6}, {21.6, 21.6}}}, 2.2));
  return page.united(glass);
}

QPainterPath tarnPlusCircleSymbol() {
  const QPainterPath ring = circle(kCentre, 10.2).subtracted(circle(kCentre, 8.4));
  return ring.united(strokes({{{12, 7.4}, {12, 16.6}}, {{7.4, 12}, {16.6, 12}}}, 1.9));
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
