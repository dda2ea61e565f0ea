/*
 * Paints a diagonal three-stop gradient and a corner glow, either into a rectangle of a given
 * painter or as a whole widget. The widget keeps just the palette and works the colours out again
 * at each paint, so a new palette needs no more than a repaint.
 */
#include "TarnKit/Design/TarnGroundBackground.hpp"

#include "TarnKit/Design/TarnColor.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace tarnkit {

void tarnPaintGround(QPainter& painter, const QRectF& rect, TarnProductPalette palette) {
  const TarnGroundStops stops = groundStops(palette);
  QLinearGradient ground(rect.topLeft(), rect.bottomRight());
  ground.setColorAt(0, stops.topLeft);
  ground.setColorAt(0.5, stops.middle);
  ground.setColorAt(1, stops.bottomRight);
  painter.fillRect(rect, ground);

  // Starts 20 pt out from the corner and fades out by 520 pt.
  QRadialGradient glow(rect.topLeft(), 520, rect.topLeft(), 20);
  // White at 9 percent fading to fully transparent, so the gradient below stays visible; this fill
  // has to come second.
  glow.setColorAt(0, tarnWhite(0.09));
  glow.setColorAt(1, tarnWhite(0));
  painter.fillRect(rect, glow);
}

TarnGroundBackground::TarnGroundBackground(TarnProductPalette palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
  // Qt no longer clears the widget before painting, so paintEvent has to cover the whole
  // rectangle, which the gradient fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TarnGroundBackground::setProductPalette(TarnProductPalette palette) {
  palette_ = palette;
  update();
}

void TarnGroundBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintGround(painter, QRectF(rect()), palette_);
}

}  // namespace tarnkit
