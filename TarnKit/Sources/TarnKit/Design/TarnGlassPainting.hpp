// Shape and font helpers that every glass view paints with: rounded rectangles
// and capsules with continuous (smooth, squircle-like) corners, fills with a
// hairline border inside the edge, and the system font at a size in points.
// Main thread (fonts read the application's default font).
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <utility>

class QPainter;

namespace tarnkit {

// A rounded rectangle whose corners ease into the edges instead of meeting them
// with a circular arc. A radius too large for the continuous curve (as in a
// capsule) falls back to circular corners of at most half the shorter side.
QPainterPath tarnContinuousRoundedRect(const QRectF& rect, qreal radius);
// A capsule: fully rounded ends along the shorter side.
QPainterPath tarnCapsule(const QRectF& rect);

enum class TarnShape { roundedRectangle, capsule };

struct TarnShapeStyle {
  TarnShape shape = TarnShape::roundedRectangle;
  qreal cornerRadius = 0;  // for roundedRectangle
  std::optional<QColor> fill{};
  std::optional<QColor> border{};  // 1 pt, drawn inside the edge
  qreal borderWidth = 1;
  bool borderCentred = false;  // on the outline instead of inside the edge

  static TarnShapeStyle roundedRectangle(qreal cornerRadius, std::optional<QColor> fill,
                                         std::optional<QColor> border = std::nullopt) {
    return {TarnShape::roundedRectangle, cornerRadius, std::move(fill), std::move(border), 1, false};
  }
  static TarnShapeStyle capsule(std::optional<QColor> fill, std::optional<QColor> border = std::nullopt) {
    return {TarnShape::capsule, 0, std::move(fill), std::move(border), 1, false};
  }
};

QPainterPath tarnShapePath(const TarnShapeStyle& style, const QRectF& rect);
// Fills the shape and strokes its border inside the edge (the stroke follows the
// same shape inset by half the border width). Antialiased.
void tarnPaintShape(QPainter& painter, const QRectF& rect, const TarnShapeStyle& style);

// The system font at `points` (a point is a pixel at 96 dpi, the design's scale 1).
QFont tarnSystemFont(qreal points, QFont::Weight weight = QFont::Normal);

// The platform text styles the views name, at their macOS sizes.
inline constexpr qreal tarnCaption2Size = 10;
inline constexpr qreal tarnCaptionSize = 10;
inline constexpr qreal tarnSubheadlineSize = 11.5;
inline constexpr qreal tarnCalloutSize = 12;
inline constexpr qreal tarnHeadlineSize = 13;

}  // namespace tarnkit
