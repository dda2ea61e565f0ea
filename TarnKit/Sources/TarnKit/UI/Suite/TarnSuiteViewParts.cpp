/*
 * Measures, paints and lays out small parts for the suite views: a capsule with an optional dot,
 * symbol and title, a filled bar, a label that wraps or elides, and a grid that fits its columns
 * to the width. The capsule label and button both take their size and drawing from the two capsule
 * functions, so the size hint and the painted content follow the same arithmetic. The text label
 * and the grid likewise use one routine each for finding their height and for drawing or placing.
 */
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "TarnKit/Design/TarnSymbols.hpp"

namespace tarnkit {

namespace {

// Side of the square symbol, 0 for none. A set point size of 10.5 gives 10.5 × 1.1 = 11.55, so 12;
// without one the symbol follows the title font's ascent.
qreal symbolSide(const TarnCapsuleContent& content) {
  if (content.symbolName.empty()) return 0;
  if (content.symbolPoints > 0) return std::round(content.symbolPoints * 1.1);
  return std::round(QFontMetricsF(content.font).ascent());
}

}  // namespace

QSizeF tarnCapsuleContentSize(const TarnCapsuleContent& content) {
  const QFontMetricsF metrics(content.font);
  const qreal side = symbolSide(content);
  qreal width = 0;
  qreal height = content.title.isEmpty() ? 0 : metrics.height();
  int parts = 0;
  if (content.dotColor) width += content.dotSize, height = std::max(height, content.dotSize), ++parts;
  if (side > 0) width += side, height = std::max(height, side), ++parts;
  if (!content.title.isEmpty()) width += metrics.horizontalAdvance(content.title), ++parts;
  // Gaps count only between parts present: a dot of 6, a symbol of 12 and a title of 40 with
  // spacing 5 need 58 + 10 = 68 before padding.
  if (parts > 1) width += content.spacing * (parts - 1);
  return {width + 2 * content.horizontalPadding, height + 2 * content.verticalPadding};
}

void tarnPaintCapsuleContent(QPainter& painter, const QRectF& rect, const TarnCapsuleContent& content,
                             bool rightToLeft) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  tarnPaintShape(painter, rect, content.background);
  const QRectF inner = rect.adjusted(content.horizontalPadding, content.verticalPadding, -content.horizontalPadding,
                                     -content.verticalPadding);
  const QFontMetricsF metrics(content.font);
  const qreal side = symbolSide(content);
  const qreal natural = tarnCapsuleContentSize(content).width() - 2 * content.horizontalPadding;
  // Centred when there is room; a title that does not fit is cut with an ellipsis.
  qreal x = natural <= inner.width() ? inner.center().x() - natural / 2 : inner.left();
  const qreal cy = inner.center().y();
  // Returns the left edge of the next part and moves x past it, so the calls must follow the
  // leading-to-trailing order. In a rect from 0 to 100, a part 20 wide at x 10 lands at 100 - 10 -
  // 20 = 70 when mirrored.
  auto place = [&](qreal width) {
    // Parts run leading to trailing: mirrored in right-to-left layouts.
    const qreal left = rightToLeft ? rect.left() + rect.right() - x - width : x;
    x += width + content.spacing;
    return left;
  };
  if (content.dotColor) {
    const qreal left = place(content.dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*content.dotColor);
    painter.drawEllipse(QRectF(left, cy - content.dotSize / 2, content.dotSize, content.dotSize));
  }
  if (side > 0) {
    const qreal left = place(side);
    tarnPaintSymbol(painter, QRectF(left, cy - side / 2, side, side), content.symbolName,
                    content.symbolColor.value_or(content.foreground));
  }
  if (!content.title.isEmpty()) {
    // The room left after dot and symbol, not below 0. The extra 0.5 keeps a title that fits
    // exactly from being elided over a rounding difference.
    const qreal room = std::max<qreal>(0, inner.right() - x);
    const QString title = metrics.elidedText(content.title, Qt::ElideRight, room + 0.5);
    const qreal width = metrics.horizontalAdvance(title);
    const qreal left = place(width);
    painter.setFont(content.font);
    painter.setPen(content.foreground);
    painter.drawText(QRectF(left, inner.top(), width + 1, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
  }
  painter.restore();
}

TarnSuiteCapsuleLabel::TarnSuiteCapsuleLabel(TarnCapsuleContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A new title can change the size hint, so the layout is told as well as the painter; under the
// fixed size policy the old width would otherwise remain.
void TarnSuiteCapsuleLabel::setCapsule(TarnCapsuleContent content) {
  content_ = std::move(content);
  updateGeometry();
  update();
}

QSize TarnSuiteCapsuleLabel::sizeHint() const {
  const QSizeF size = tarnCapsuleContentSize(content_);
  return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void TarnSuiteCapsuleLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintCapsuleContent(painter, QRectF(rect()), content_, layoutDirection() == Qt::RightToLeft);
}

TarnCapsuleButton::TarnCapsuleButton(TarnCapsuleContent content, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)) {
  setText(content_.title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TarnCapsuleButton::sizeHint() const {
  const QSizeF size = tarnCapsuleContentSize(content_);
  return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

bool TarnCapsuleButton::hitButton(const QPoint& pos) const {
  return tarnShapePath(content_.background, QRectF(rect())).contains(QPointF(pos));
}

void TarnCapsuleButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Pressing dims the capsule, as a plain button does.
  if (isDown()) painter.setOpacity(0.7);
  tarnPaintCapsuleContent(painter, QRectF(rect()), content_, layoutDirection() == Qt::RightToLeft);
}

TarnCapsuleBar::TarnCapsuleBar(TarnCapsuleBarStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  setFixedHeight(int(std::ceil(style_.height)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Asks the callback anew with the present width, so the fill follows a resize. A missing callback
// or a negative answer gives 0, and paintEvent then draws only the track.
qreal TarnCapsuleBar::currentFillWidth() const {
  return style_.fillWidth ? std::max<qreal>(0, style_.fillWidth(width())) : 0;
}

QSize TarnCapsuleBar::sizeHint() const { return {120, int(std::ceil(style_.height))}; }

void TarnCapsuleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), style_.height);
  tarnPaintShape(painter, track, TarnShapeStyle::capsule(style_.track));
  const qreal fill = currentFillWidth();
  if (fill <= 0) return;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // A fill of 30 in a bar 120 wide starts at 90 in right-to-left layouts, and the gradient turns
  // with it, so fillLeading stays at the leading end.
  const QRectF bar(rtl ? width() - fill : 0, 0, fill, style_.height);
  QLinearGradient gradient(rtl ? bar.topRight() : bar.topLeft(), rtl ? bar.topLeft() : bar.topRight());
  gradient.setColorAt(0, style_.fillLeading);
  gradient.setColorAt(1, style_.fillTrailing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawPath(tarnCapsule(bar));
}

TarnElidedLabel::TarnElidedLabel(QString text, QFont font, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      font_(std::move(font)),
      color_(std::move(color)),
      maxLines_(std::max(1, maxLines)) {
  setFont(font_);
  // A fixed height would cap a wrapping label at its one-line size hint.
  QSizePolicy policy(QSizePolicy::Preferred, maxLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHeightForWidth(maxLines_ > 1);
  setSizePolicy(policy);
}

void TarnElidedLabel::setElideMiddle(bool middle) {
  middle_ = middle;
  update();
}

void TarnElidedLabel::setMinimumScale(qreal scale) {
  minimumScale_ = std::clamp<qreal>(scale, 0.1, 1);
  update();
}

QStringList TarnElidedLabel::linesForWidth(qreal width) const {
  const QFontMetricsF metrics(font_);
  QStringList lines;
  // Line breaks and runs of spaces in the text collapse to one space, so only the width decides
  // where lines end.
  QString rest = text_.simplified();
  while (!rest.isEmpty() && lines.size() < maxLines_) {
    // The last permitted line takes all that is left and elides it, so at most maxLines_ lines
    // come out.
    if (lines.size() == maxLines_ - 1 || metrics.horizontalAdvance(rest) <= width) {
      lines << metrics.elidedText(rest, middle_ ? Qt::ElideMiddle : Qt::ElideRight, width);
      break;
    }
    // Break after the last whole word that fits, else inside the word.
    int cut = 0;
    // For "one two three" with room up to "one two t", cut ends at 7: the line is "one two" and
    // "three" goes on to the next. The space between is trimmed below.
    for (int i = 1; i <= rest.size(); ++i) {
      if (metrics.horizontalAdvance(rest.left(i)) > width) break;
      if (i == rest.size() || rest.at(i).isSpace()) cut = i;
    }
    // No whole word fits. Starting at 1 character means each turn shortens rest, even at width 0,
    // so the outer loop ends.
    if (cut == 0) {
      cut = 1;
      while (cut < rest.size() && metrics.horizontalAdvance(rest.left(cut + 1)) <= width) ++cut;
    }
    lines << rest.left(cut);
    rest = rest.mid(cut).trimmed();
  }
  return lines;
}

QSize TarnElidedLabel::sizeHint() const {
  const QFontMetricsF metrics(font_);
  return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize TarnElidedLabel::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(font_).height()))}; }

int TarnElidedLabel::heightForWidth(int width) const {
  // Empty text still takes one line of height, so the label does not collapse.
  const auto lines = std::max<qsizetype>(1, linesForWidth(width).size());
  return int(std::ceil(QFontMetricsF(font_).height() * qreal(lines)));
}

void TarnElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_);
  QFont font = font_;
  if (maxLines_ == 1 && minimumScale_ < 1) {
    const qreal natural = QFontMetricsF(font_).horizontalAdvance(text_);
    // Text 200 wide in 150 needs a scale of 0.75; with a minimum of 0.8 it gets 0.8 and is elided
    // below to fit.
    if (natural > width() && natural > 0)
      font.setPointSizeF(font_.pointSizeF() * std::max(minimumScale_, width() / natural));
  }
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const Qt::Alignment align =
      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  qreal y = 0;
  QStringList lines = linesForWidth(width());
  // linesForWidth measures with font_, so shrunken text has to be elided again with the metrics of
  // the smaller font.
  if (font != font_)
    lines = QStringList{metrics.elidedText(text_.simplified(), middle_ ? Qt::ElideMiddle : Qt::ElideRight, width())};
  if (lines.size() == 1) y = (height() - metrics.height()) / 2;
  for (const QString& line : lines) {
    painter.drawText(QRectF(0, y, width(), metrics.height()), align | Qt::TextSingleLine, line);
    y += metrics.height();
  }
}

// n columns need n minimum widths and n - 1 gaps, hence the added gap: with 150 and 10, a width of
// 470 gives 480 / 160 = 3, and 469 gives 2. A width too small for one column still gives 1.
int TarnAdaptiveGridLayout::columnCount(const TarnAdaptiveGridSpacing& spacing, qreal width) {
  const qreal step = spacing.minimumColumnWidth + spacing.columnSpacing;
  if (step <= 0) return 1;
  return std::max(1, int(std::floor((width + spacing.columnSpacing) / step)));
}

TarnAdaptiveGridLayout::TarnAdaptiveGridLayout(TarnAdaptiveGridSpacing spacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items; the widgets they refer to belong to their parent widget and stay.
TarnAdaptiveGridLayout::~TarnAdaptiveGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TarnAdaptiveGridLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* TarnAdaptiveGridLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* TarnAdaptiveGridLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int TarnAdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize TarnAdaptiveGridLayout::sizeHint() const {
  const int width = int(std::ceil(spacing_.minimumColumnWidth));
  return {width, heightForWidth(width)};
}

QSize TarnAdaptiveGridLayout::minimumSize() const { return {0, 0}; }

void TarnAdaptiveGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Works row by row and measures the same way whether or not it places the items, so heightForWidth
// agrees with the final geometry. The tallest item sets the height of its row.
int TarnAdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
  const int columns = columnCount(spacing_, rect.width());
  // Columns share the width left after the gaps: 330 with 2 columns and a gap of 10 gives 160
  // each, the second at offset 170.
  const qreal columnWidth = (rect.width() - spacing_.columnSpacing * (columns - 1)) / columns;
  const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  qreal y = rect.top();
  for (int first = 0; first < items_.size(); first += columns) {
    int rowHeight = 0;
    for (int i = first; i < std::min<int>(first + columns, int(items_.size())); ++i) {
      QLayoutItem* item = items_.at(i);
      const int width = int(std::floor(columnWidth));
      rowHeight =
          std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
    }
    for (int i = first; apply && i < std::min<int>(first + columns, int(items_.size())); ++i) {
      const int column = i - first;
      const qreal offset = column * (columnWidth + spacing_.columnSpacing);
      // QRect's right() is left + width - 1, so 1 is added to get the true edge; at width 330 the
      // first column, 160 wide, starts at 170.
      const qreal x = rtl ? rect.right() + 1 - offset - columnWidth : rect.left() + offset;
      items_.at(i)->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(std::floor(columnWidth)), rowHeight));
    }
    y += rowHeight + spacing_.rowSpacing;
  }
  // Each row added a gap after itself, so the last one is taken off: two rows of 20 with a gap of
  // 8 reach 56 and give 48.
  return items_.isEmpty() ? 0 : int(std::ceil(y - spacing_.rowSpacing - rect.top()));
}

}  // namespace tarnkit
