// A soft drop shadow under a shape, as the glass views cast them: black at an
// opacity, blurred by a radius and offset. Views reserve margins() around the
// shape so the shadow stays inside their bounds.
#pragma once

#include <QMarginsF>
#include <QPainterPath>

class QPainter;

namespace tarnkit {

struct TarnShadow {
  qreal opacity = 0.35;
  qreal radius = 12;
  qreal offsetX = 0;
  qreal offsetY = 4;

  // Room the shadow needs beyond the shape on each side.
  constexpr QMarginsF margins() const {
    return {radius - offsetX, radius - offsetY, radius + offsetX, radius + offsetY};
  }
};

void tarnPaintShadow(QPainter& painter, const QPainterPath& shape, const TarnShadow& shadow);

}  // namespace tarnkit
