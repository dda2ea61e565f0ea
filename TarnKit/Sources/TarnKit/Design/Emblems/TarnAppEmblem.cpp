/*
 * Paints an emblem image into a fixed square widget or into a painter the caller supplies. Both
 * ways end in paintEmblem, which asks the renderer for the image, tints it if it is a template and
 * fits it to the rectangle; without an image nothing is drawn.
 */
#include "TarnKit/Design/Emblems/TarnAppEmblem.hpp"

#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnkit {
namespace {

// The image's coverage filled with one colour.
QImage tinted(const QImage& mask, const QColor& color) {
  QImage out = mask.copy();
  QPainter painter(&out);
  // SourceIn keeps the alpha already in the image and replaces its colour, so a half-covered edge
  // pixel becomes half-transparent `color`.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(out.rect(), color);
  return out;
}

}  // namespace

TarnAppEmblem::TarnAppEmblem(TarnAppIdentity app, qreal size, bool asTemplate, QWidget* parent)
    : QWidget(parent), app_(app), size_(size), asTemplate_(asTemplate) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Rounded up so that a fractional size is not clipped: 17.5 gives 18, a negative size 0.
  const int side = int(std::ceil(std::max<qreal>(size, 0)));
  setFixedSize(side, side);
}

QSize TarnAppEmblem::sizeHint() const {
  const int side = int(std::ceil(std::max<qreal>(size_, 0)));
  return {side, side};
}

void TarnAppEmblem::paintEmblem(QPainter& painter, const QRectF& rect, TarnAppIdentity app, qreal size, bool asTemplate,
                                const QColor& templateColor) {
  const auto image = TarnEmblemRenderer::image(app, size, 2, asTemplate);
  if (!image || image->bitmap.isNull()) return;
  // Fitted to its (square) aspect ratio, centred.
  const qreal side = std::min({size, rect.width(), rect.height()});
  // Size 24 in a 40 by 20 rectangle gives side 20, placed at (10, 0).
  const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, asTemplate ? tinted(image->bitmap, templateColor) : image->bitmap);
  painter.restore();
}

void TarnAppEmblem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintEmblem(painter, rect(), app_, size_, asTemplate_, palette().color(foregroundRole()));
}

}  // namespace tarnkit
