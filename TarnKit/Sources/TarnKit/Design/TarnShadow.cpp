/*
 * Draws a blurred black copy of a shape into an off-screen image and paints that image at the
 * shadow's offset. Only alpha carries information, and the shape itself is left for the caller to
 * draw. The image is in device pixels, so sizes are multiplied by the painter's pixel ratio.
 */
#include "TarnKit/Design/TarnShadow.hpp"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace tarnkit {
namespace {

// One box blur pass over the alpha channel, along rows (horizontal) or columns.
void boxBlur(QImage& image, int half, bool horizontal) {
  const int width = image.width(), height = image.height();
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  std::vector<int> source(length);
  for (int line = 0; line < lines; ++line) {
    auto pixel = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line))[i]
                        : reinterpret_cast<QRgb*>(image.scanLine(i))[line];
    };
    // The pass overwrites the pixels it reads, so the sums need this copy.
    for (int i = 0; i < length; ++i) source[i] = qAlpha(pixel(i));
    int sum = 0;
    for (int i = -half; i <= half; ++i) sum += (i >= 0 && i < length) ? source[i] : 0;
    const int window = 2 * half + 1;
    for (int i = 0; i < length; ++i) {
      // Dividing by the full window counts pixels beyond the image as transparent. With half = 1,
      // a 255 beside two zeros becomes 85.
      pixel(i) = qPremultiply(qRgba(0, 0, 0, sum / window));
      const int leaving = i - half, entering = i + half + 1;
      if (leaving >= 0) sum -= source[leaving];
      if (entering < length) sum += source[entering];
    }
  }
}

}  // namespace

void tarnPaintShadow(QPainter& painter, const QPainterPath& shape, const TarnShadow& shadow) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF area = shape.boundingRect().adjusted(-shadow.radius, -shadow.radius, shadow.radius, shadow.radius);
  QImage mask(QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio))),
              QImage::Format_ARGB32_Premultiplied);
  // An empty area gives a null image, and nothing is drawn.
  if (mask.isNull()) return;
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    maskPainter.scale(ratio, ratio);
    maskPainter.translate(-area.topLeft());
    maskPainter.fillPath(shape, Qt::black);
  }
  // Three box passes approximate a Gaussian whose extent is the radius.
  const int half = std::max(1, int(std::lround(shadow.radius * ratio / 3)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(mask, half, true);
    boxBlur(mask, half, false);
  }
  mask.setDevicePixelRatio(ratio);
  painter.save();
  painter.setOpacity(painter.opacity() * shadow.opacity);
  painter.drawImage(area.topLeft() + QPointF(shadow.offsetX, shadow.offsetY), mask);
  painter.restore();
}

}  // namespace tarnkit
