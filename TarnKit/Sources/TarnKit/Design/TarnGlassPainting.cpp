#include "TarnKit/Design/TarnGlassPainting.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPointF>

#include <algorithm>

namespace tarnkit {
namespace {

// Control points of one continuous corner, in units of the radius, measured from
// the corner along the incoming edge (a) and the outgoing edge (b). The curve
// starts 1.528 radii before the corner, where a circular one would start at 1.
constexpr qreal kCornerExtent = 1.52866483;

void addCorner(QPainterPath& path, QPointF corner, QPointF alongIn, QPointF alongOut, qreal r) {
  auto at = [&](qreal a, qreal b) { return corner + alongIn * (a * r) + alongOut * (b * r); };
  path.lineTo(at(kCornerExtent, 0));
  path.cubicTo(at(1.08849323, 0), at(0.86840689, 0), at(0.66993427, 0.06549600));
  path.lineTo(at(0.63149399, 0.07491100));
  path.cubicTo(at(0.37282392, 0.16905899), at(0.16905899, 0.37282392), at(0.07491100, 0.63149399));
  path.lineTo(at(0.06549600, 0.66993427));
  path.cubicTo(at(0, 0.86840689), at(0, 1.08849323), at(0, kCornerExtent));
}

}  // namespace

QPainterPath tarnContinuousRoundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  if (rect.isEmpty()) return path;
  const qreal half = std::min(rect.width(), rect.height()) / 2;
  radius = std::max<qreal>(radius, 0);
  if (radius == 0) {
    path.addRect(rect);
    return path;
  }
  if (radius * kCornerExtent > half) {
    const qreal r = std::min(radius, half);
    path.addRoundedRect(rect, r, r);
    return path;
  }
  // Clockwise from the top edge: each corner comes in along one edge and leaves
  // along the next.
  path.moveTo(rect.left() + radius * kCornerExtent, rect.top());
  addCorner(path, rect.topRight(), {-1, 0}, {0, 1}, radius);
  addCorner(path, rect.bottomRight(), {0, -1}, {-1, 0}, radius);
  addCorner(path, rect.bottomLeft(), {1, 0}, {0, -1}, radius);
  addCorner(path, rect.topLeft(), {0, 1}, {1, 0}, radius);
  path.closeSubpath();
  return path;
}

QPainterPath tarnCapsule(const QRectF& rect) {
  return tarnContinuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath tarnShapePath(const TarnShapeStyle& style, const QRectF& rect) {
  return style.shape == TarnShape::capsule ? tarnCapsule(rect) : tarnContinuousRoundedRect(rect, style.cornerRadius);
}

void tarnPaintShape(QPainter& painter, const QRectF& rect, const TarnShapeStyle& style) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (style.fill) painter.fillPath(tarnShapePath(style, rect), *style.fill);
  if (style.border) {
    const qreal inset = style.borderCentred ? 0 : style.borderWidth / 2;
    TarnShapeStyle inner = style;
    inner.cornerRadius = std::max<qreal>(style.cornerRadius - inset, 0);
    painter.strokePath(tarnShapePath(inner, rect.adjusted(inset, inset, -inset, -inset)),
                       QPen(*style.border, style.borderWidth));
  }
  painter.restore();
}

QFont tarnSystemFont(qreal points, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(points * 72.0 / 96.0);
  font.setWeight(weight);
  return font;
}

}  // namespace tarnkit
