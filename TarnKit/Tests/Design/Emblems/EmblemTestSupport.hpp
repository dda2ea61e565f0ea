// Helpers of the emblem tests: canvases in design space and pixel probes.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <vector>

namespace tarnkit::emblemtest {

// Pixels per design unit of the test canvases: 100 units become 400 pixels.
inline constexpr qreal unit = 4;

// A transparent (or filled) canvas covering the whole design space.
inline QImage designCanvas(const QColor& fill = Qt::transparent) {
  QImage image(int(100 * unit), int(100 * unit), QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

inline void beginDesign(QPainter& painter) { painter.scale(unit, unit); }

// The colour, unpremultiplied, at a point of design space.
inline QColor probe(const QImage& image, QPointF design) {
  return image.pixelColor(int(design.x() * unit), int(design.y() * unit));
}

inline TarnEmblemTone testFlatTone() { return TarnEmblemTone::flatLight(QColor(20, 60, 200), QColor(250, 120, 10)); }

// Every identity: all of them have a drawing.
std::vector<TarnAppIdentity> drawnIdentities();

}  // namespace tarnkit::emblemtest
