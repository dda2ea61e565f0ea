/*
 * Measures and paints a one-line capsule with a symbol beside its message. The size hint and the
 * painting both derive from capsuleSize() and the shadow's margins, so the two agree on where the
 * capsule lies.
 */
#include "TarnKit/Design/TarnToastBanner.hpp"

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnShadow.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tarnkit {
namespace {

constexpr qreal kSpacing = 8;
constexpr qreal kHorizontalPadding = 16;
constexpr qreal kVerticalPadding = 10;
// These values give margins of 12 left and right, 8 above and 16 below, because the offset moves
// the shadow down by 4.
constexpr TarnShadow kShadow{.opacity = 0.35, .radius = 12, .offsetX = 0, .offsetY = 4};
// The symbol keeps the surrounding (body) font; the message is in the callout font.
constexpr qreal kBodySize = 13;

// Used for both measuring and painting; a different font in either place would make the text miss
// its reserved width.
QFont messageFont() { return tarnSystemFont(tarnCalloutSize, QFont::Medium); }
qreal symbolSide() { return std::round(QFontMetricsF(tarnSystemFont(kBodySize)).ascent()); }

}  // namespace

TarnToastBanner::TarnToastBanner(QString message, bool isError, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), isError_(isError) {
  // Asks layouts to keep the widget at its size hint, as the capsule is not stretched to fill a
  // larger widget.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::string_view TarnToastBanner::symbolName(bool isError) {
  return isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill";
}

QColor TarnToastBanner::symbolColor(bool isError) {
  return isError ? TarnGlassTokens::warning() : TarnGlassTokens::success();
}

QSizeF TarnToastBanner::capsuleSize() const {
  const QFontMetricsF metrics(messageFont());
  const qreal width = symbolSide() + kSpacing + metrics.horizontalAdvance(message_);
  // The taller of symbol and text sets the height: a side of 12 beside text 16 high gives 16, plus
  // 20 of padding, so 36.
  const qreal height = std::max(symbolSide(), metrics.height());
  return {width + 2 * kHorizontalPadding, height + 2 * kVerticalPadding};
}

QRectF TarnToastBanner::capsuleRect() const {
  const QMarginsF margins = kShadow.margins();
  return QRectF(QPointF(margins.left(), margins.top()), capsuleSize());
}

QSize TarnToastBanner::sizeHint() const {
  const QSizeF size = capsuleSize().grownBy(kShadow.margins());
  // Rounded up, since cutting off the fraction would trim the right and bottom edges.
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void TarnToastBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = capsuleRect();
  const QPainterPath path = tarnCapsule(capsule);
  tarnPaintShadow(painter, path, kShadow);
  tarnPaintShape(painter, capsule, TarnShapeStyle::capsule(tarnBlack(0.84), TarnGlassTokens::borderSubtle()));

  const QRectF inner = capsule.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
  const qreal side = symbolSide();
  // Painter coordinates are not mirrored, so right-to-left is handled by hand: the symbol goes to
  // the right end and the text gives up its width plus the gap on that side.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF symbolRect(rtl ? inner.right() - side : inner.left(), inner.center().y() - side / 2, side, side);
  const QRectF textRect = rtl ? inner.adjusted(0, 0, -(side + kSpacing), 0) : inner.adjusted(side + kSpacing, 0, 0, 0);
  tarnPaintSymbol(painter, symbolRect, symbolName(isError_), symbolColor(isError_));
  painter.setFont(messageFont());
  painter.setPen(Qt::white);
  painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, message_);
}

}  // namespace tarnkit
