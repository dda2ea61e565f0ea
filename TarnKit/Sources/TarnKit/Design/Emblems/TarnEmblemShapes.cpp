/*
 * Builds the emblems' outlines as painter paths and lays paint on them. The public fill and stroke
 * functions all end in one of two private helpers, which save the painter, let the paint choose
 * colour and composition mode, draw, and restore. The shape functions touch no painter, so their
 * paths can be built in any order, while the paint calls must come in layering order.
 */
#include "TarnKit/Design/Emblems/TarnEmblemShapes.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnkit::emblem {
namespace {

// Sets the brush or pen colour and, for a cut-out, destination-out blending with
// black at the cut-out's alpha.
QColor applyBlending(QPainter& painter, const TarnFlatPaint& paint) {
  // Destination-out keeps the painter's existing content times (1 - source alpha), so only the
  // alpha of the black counts: 0.55 leaves 45 % of what was there. The mode stays set on the
  // painter, so this must run between the caller's save and restore.
  if (const auto* cutout = std::get_if<TarnFlatPaint::Cutout>(&paint.value())) {
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    return QColor::fromRgbF(0, 0, 0, float(std::clamp(cutout->alpha, 0.0, 1.0)));
  }
  return std::get<TarnFlatPaint::Color>(paint.value()).color;
}

void fill(QPainter& painter, QPainterPath path, const TarnFlatPaint& paint) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = applyBlending(painter, paint);
  // The path is taken by value because its fill rule is changed here. With Qt's default odd-even
  // rule, overlapping parts of one path would turn into holes.
  path.setFillRule(Qt::WindingFill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(path);
  painter.restore();
}

void stroke(QPainter& painter, const QPainterPath& path, const TarnFlatPaint& paint, qreal width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = applyBlending(painter, paint);
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

}  // namespace

QPainterPath roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius) {
  QPainterPath path;
  // Example: 24 by 4.6 with radius 10 gives min(10, 12, 2.3) = 2.3, a pill with fully round ends.
  const qreal r = std::min({radius, width / 2, height / 2});
  if (r > 0) {
    path.addRoundedRect(QRectF(x, y, width, height), r, r);
  } else {
    path.addRect(QRectF(x, y, width, height));
  }
  return path;
}

QPainterPath ellipse(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

QPainterPath line(QPointF from, QPointF to) {
  QPainterPath path(from);
  path.lineTo(to);
  return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (QPointF point : points) {
    // The first point only sets the start. An empty list gives an empty path, and a single point
    // gives a path without a line.
    if (first) path.moveTo(point);
    else path.lineTo(point);
    first = false;
  }
  return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath path = polyline(points);
  path.closeSubpath();
  return path;
}

QPainterPath arc(QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees) {
  // Through increasing angles: an end below the start wraps round once more.
  qreal sweep = endDegrees - startDegrees;
  // Example: 300 to 60 gives -240, and one added turn makes it 120. Equal angles keep a sweep of
  // 0, so they draw no full circle.
  if (sweep < 0) sweep += 360 * std::ceil(-sweep / 360);
  // Qt's angles grow counter-clockwise as seen, ours clockwise: negate both.
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath path;
  // Moves to the arc's start first; arcTo alone would join the path's origin to the arc with a
  // straight line.
  path.arcMoveTo(box, -startDegrees);
  path.arcTo(box, -startDegrees, -sweep);
  return path;
}

QPointF pointOnCircle(QPointF centre, qreal radius, qreal degrees) {
  // Uses the same angle direction as arc: with y down, 90 degrees gives the point directly below
  // the centre.
  const qreal angle = degrees * std::numbers::pi / 180;
  return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

QRectF circleRect(QPointF centre, qreal diameter) {
  return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

void fillPath(QPainter& painter, const QPainterPath& path, const TarnFlatPaint& paint) { fill(painter, path, paint); }

void strokePath(QPainter& painter, const QPainterPath& path, const TarnFlatPaint& paint, qreal width) {
  stroke(painter, path, paint, width);
}

void fillEllipse(QPainter& painter, const QRectF& rect, const TarnFlatPaint& paint) {
  fill(painter, ellipse(rect), paint);
}

void strokeEllipse(QPainter& painter, const QRectF& rect, const TarnFlatPaint& paint, qreal width) {
  stroke(painter, ellipse(rect), paint, width);
}

void fillClearance(QPainter& painter, const TarnEmblemTone& tone, const QPainterPath& outline) {
  // An alpha of 1 leaves nothing under the outline, so this must come after the shapes it clears
  // and before the element that floats there.
  if (tone.isWhiteGlass()) fill(painter, outline, TarnFlatPaint::cutout(1));
}

}  // namespace tarnkit::emblem
