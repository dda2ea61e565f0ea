// The drawing vocabulary of the emblems: the shapes they are built from and the
// four ways of applying a paint to a shape. Every emblem is an ordered list of
// such elements in a 100 by 100 design space (origin top left, y down); later
// elements lie over earlier ones, and a cut-out element erases (white glass) or
// pales (flat) what lies under it. Each operation saves the painter's state
// first and restores it last, so no colour, composition mode or pen leaks into
// the next element. Fills use the non-zero winding rule, strokes round caps and
// joins. Called by the three emblem families on the caller's thread.
#pragma once

#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>

class QPainter;

namespace tarnkit::emblem {

// ---- shapes ---------------------------------------------------------------------
// A rectangle with one corner radius for both axes; a radius of 0 or less gives
// a plain rectangle, one beyond half a side is held to it.
QPainterPath roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius);
QPainterPath ellipse(const QRectF& rect);
QPainterPath line(QPointF from, QPointF to);
// An open chain of straight lines through the points.
QPainterPath polyline(std::initializer_list<QPointF> points);
// A closed polygon through the points.
QPainterPath polygon(std::initializer_list<QPointF> points);
// A circular arc from `startDegrees` to `endDegrees`, always through increasing
// angles; angles run from +x towards +y (clockwise as seen, y being down).
QPainterPath arc(QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees);
// The ellipse of `diameter` centred on `centre`.
QRectF circleRect(QPointF centre, qreal diameter);

// ---- the four ways of applying a paint ------------------------------------------
void fillPath(QPainter& painter, const QPainterPath& path, const TarnFlatPaint& paint);
void strokePath(QPainter& painter, const QPainterPath& path, const TarnFlatPaint& paint, qreal width);
void fillEllipse(QPainter& painter, const QRectF& rect, const TarnFlatPaint& paint);
void strokeEllipse(QPainter& painter, const QRectF& rect, const TarnFlatPaint& paint, qreal width);

// White glass only: erases `outline` fully, so the element drawn next (grown a
// little beyond its own outline by the caller) floats in a transparent ring.
// Flat tones draw no clearance.
void fillClearance(QPainter& painter, const TarnEmblemTone& tone, const QPainterPath& outline);

// `flat` in a flat tone, `glass` in white glass: the drawings' mode-dependent paints.
inline TarnFlatPaint byMode(const TarnEmblemTone& tone, const TarnFlatPaint& glass, const TarnFlatPaint& flat) {
  return tone.isWhiteGlass() ? glass : flat;
}
// The most common of them: the accent in flat tones, the primary in white glass.
inline TarnFlatPaint accentOrPrimary(const TarnEmblemTone& tone) { return byMode(tone, tone.primary(), tone.accent()); }

// The point at `degrees` (from +x towards +y) on the circle about `centre`.
QPointF pointOnCircle(QPointF centre, qreal radius, qreal degrees);

}  // namespace tarnkit::emblem
