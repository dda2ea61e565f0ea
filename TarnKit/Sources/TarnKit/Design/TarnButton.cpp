/*
 * Draws a push button from a label and a style. currentLook turns the style and press state into a
 * look, and sizing, hit testing and painting all start from it, so they agree on padding and
 * shape. Two clocks ask for repaints: the press animation moves pressedAmount_ for the primary
 * style, and the progress timer turns the spinner arc while the button is visible. The label and
 * style setters also announce a possible new size to the layout.
 */
#include "TarnKit/Design/TarnButton.hpp"

#include "TarnKit/Design/TarnSymbols.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tarnkit {
namespace {

// A symbol is as tall as the font's ascent, like a glyph of the text beside it.
qreal symbolSide(const QFont& font) { return std::round(QFontMetricsF(font).ascent()); }

}  // namespace

TarnButton::TarnButton(TarnButtonLabel label, TarnButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), label_(std::move(label)), style_(style), pressAnimation_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_Hover);
  setText(label_.title);
  pressAnimation_->setDuration(TarnPrimaryButtonStyle::pressAnimationMilliseconds);
  pressAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    pressedAmount_ = value.toReal();
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
  connect(this, &QAbstractButton::released, this, [this] { pressedChanged(false); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  progressTimer_.setInterval(80);
  connect(&progressTimer_, &QTimer::timeout, this, [this] {
    // A step of 30 degrees every 80 ms makes a full turn in 12 steps, or 960 ms.
    progressAngle_ = (progressAngle_ + 30) % 360;
    update();
  });
}

// Runs after a change of visibility or label, so a hidden spinner costs no ticks. A running timer
// is left alone, since starting it again would restart its interval.
void TarnButton::updateProgressTimer() {
  if (label_.showsProgress && isVisible()) {
    if (!progressTimer_.isActive()) progressTimer_.start();
  } else {
    progressTimer_.stop();
  }
}

void TarnButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  updateProgressTimer();
}

void TarnButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  updateProgressTimer();
}

void TarnButton::setButtonStyle(TarnButtonStyle style) {
  style_ = style;
  updateGeometry();
  update();
}

void TarnButton::setLabel(TarnButtonLabel label) {
  label_ = std::move(label);
  setText(label_.title);
  updateProgressTimer();
  updateGeometry();
  update();
}

// The animation starts from the current amount, so an early release does not jump: let go at 0.4,
// it runs from 0.4 to 0. Other styles, and a hidden button, switch at once.
void TarnButton::pressedChanged(bool down) {
  const qreal target = down ? 1 : 0;
  if (std::holds_alternative<TarnPrimaryButtonStyle>(style_) && isVisible()) {
    pressAnimation_->stop();
    pressAnimation_->setStartValue(pressedAmount_);
    pressAnimation_->setEndValue(target);
    pressAnimation_->start();
  } else {
    pressedAmount_ = target;
    update();
  }
}

TarnButtonLook TarnButton::currentLook() const {
  return std::visit(
      [this](const auto& style) -> TarnButtonLook {
        using S = std::decay_t<decltype(style)>;
        if constexpr (std::is_same_v<S, TarnPrimaryButtonStyle>) return style.look(pressedAmount_);
        else return style.look(isDown());
      },
      style_);
}

QFont TarnButton::labelFont() const { return label_.font ? *label_.font : currentLook().font; }

QSizeF TarnButton::contentSize() const {
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  qreal width = 0;
  qreal height = metrics.height();
  if (hasLeadingMark()) {
    width += symbolSide(font);
    height = std::max(height, symbolSide(font));
  }
  if (!label_.title.isEmpty()) {
    // Spacing counts only between a mark and a title: a mark of 12, spacing 6 and a title of 40
    // give 58.
    if (width > 0) width += label_.spacing;
    width += metrics.horizontalAdvance(label_.title);
  }
  return {width, height};
}

QSize TarnButton::sizeHint() const {
  const TarnButtonLook look = currentLook();
  const QSizeF content = contentSize();
  // Rounded up, since a button even a fraction too narrow would cut its title with an ellipsis.
  return QSize(int(std::ceil(content.width() + 2 * look.horizontalPadding)),
               int(std::ceil(content.height() + 2 * look.verticalPadding)));
}

QSize TarnButton::minimumSizeHint() const { return sizeHint(); }

// Clicks outside the background shape miss the button, even inside its rectangle. The path comes
// from the unscaled rectangle, so the look's scale does not change the target.
bool TarnButton::hitButton(const QPoint& pos) const {
  return tarnShapePath(currentLook().background, QRectF(rect())).contains(QPointF(pos));
}

void TarnButton::paintEvent(QPaintEvent*) {
  const TarnButtonLook look = currentLook();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The glass and primary looks dim while disabled; a plain look carries its own state.
  const bool dims = !isEnabled() && !std::holds_alternative<TarnPlainButtonStyle>(style_);
  painter.setOpacity(look.opacity * (dims ? 0.5 : 1.0));
  const QPointF centre = QRectF(rect()).center();
  // Moves the origin to the centre and back, so that scaling leaves the centre in place.
  painter.translate(centre);
  painter.scale(look.scale, look.scale);
  painter.translate(-centre);

  const QRectF bounds(rect());
  tarnPaintShape(painter, bounds, look.background);

  // The label, one line, centred; a title that does not fit is cut with an ellipsis.
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const QRectF inner =
      bounds.adjusted(look.horizontalPadding, look.verticalPadding, -look.horizontalPadding, -look.verticalPadding);
  const qreal side = hasLeadingMark() ? symbolSide(font) : 0;
  const qreal gap = (side > 0 && !label_.title.isEmpty()) ? label_.spacing : 0;
  const QString title =
      metrics.elidedText(label_.title, Qt::ElideRight, std::max<qreal>(0, inner.width() - side - gap));
  // Measured after the title is cut, so that what is really drawn gets centred.
  const qreal width = side + gap + metrics.horizontalAdvance(title);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  qreal x = inner.center().x() - width / 2;
  // The symbol leads: on the left, or on the right in right-to-left layouts.
  QRectF symbolRect(rtl ? x + width - side : x, inner.center().y() - side / 2, side, side);
  // With side 12, gap 6 and a title of 40, the title starts at x + 18 left to right; right to left
  // it starts at x and the symbol at x + 46.
  QRectF titleRect(rtl ? x : x + side + gap, inner.top(), width - side - gap, inner.height());
  if (label_.showsProgress) {
    const qreal line = std::max<qreal>(1.5, side / 7);
    painter.save();
    painter.setPen(QPen(look.foreground, line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // three-quarter arc clockwise.
    painter.drawArc(symbolRect.adjusted(line, line, -line, -line), -progressAngle_ * 16, 270 * 16);
    painter.restore();
  } else if (side > 0) {
    tarnPaintSymbol(painter, symbolRect, label_.symbolName, look.foreground);
  }
  painter.setFont(font);
  painter.setPen(look.foreground);
  painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

}  // namespace tarnkit
