/*
 * Paints the track and then the fill over it, working out the fill's width afresh from the stored
 * ratio at each paint, so a resize needs no extra bookkeeping.
 */
#include "TarnKit/UI/Credits/TarnCompactProgressBar.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnkit {

qreal TarnCompactProgressBar::fillWidth(double ratio, qreal available) {
  // NaN needs its own test because `ratio <= 0` is false for it.
  if (std::isnan(ratio) || ratio <= 0) return 0;
  const double clamped = std::min(ratio, 1.0);
  // With 200 points available, 0.01 gives 2 and is raised to 4, 0.25 gives 50, and 1.5 is clamped
  // to 200.
  return std::max<qreal>(clamped * available, minimumFill);
}

TarnCompactProgressBar::TarnCompactProgressBar(double ratio, QColor tint, QWidget* parent)
    : QWidget(parent), ratio_(ratio), tint_(tint) {
  setFixedHeight(int(barHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TarnCompactProgressBar::setRatio(double ratio, QColor tint) {
  ratio_ = ratio;
  tint_ = tint;
  update();
}

void TarnCompactProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF track(rect());
  tarnPaintShape(painter, track, TarnShapeStyle::capsule(TarnGlassTokens::surface2()));
  const qreal fill = fillWidth(ratio_, track.width());
  if (fill <= 0) return;
  // The fill starts at the leading edge: the right one in right-to-left languages.
  const qreal x = layoutDirection() == Qt::RightToLeft ? track.right() - fill : track.left();
  tarnPaintShape(painter, QRectF(x, track.top(), fill, track.height()), TarnShapeStyle::capsule(tint_));
}

}  // namespace tarnkit
