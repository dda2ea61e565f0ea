/*
 * Builds and paints the small pieces that glass views are put together from. The factory functions
 * create their widgets without a parent, so the caller must place them in a layout or under a
 * parent that will own them. The painted widgets store their style, text or symbol; a setter
 * replaces the stored value and schedules a repaint, and paintEvent draws from that state over the
 * current rect. Content is replaced through the discard functions, which leave the deletion to the
 * event loop.
 */
#include "TarnKit/Design/TarnGlassWidgets.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tarnkit {

void tarnSetTextColour(QWidget& widget, const QColor& colour) {
  // Starts from the widget's current palette, so the roles not set here keep their colours.
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget.setPalette(palette);
}

QLabel* tarnLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps) {
  auto* label = new QLabel(text);
  label->setFont(font);
  tarnSetTextColour(*label, colour);
  // Text that looks like HTML is shown literally; Qt's default format would detect it and render
  // it as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setWordWrap(wraps);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

TarnButton* tarnSymbolButton(std::string_view symbolName, qreal points, const QColor& colour) {
  auto* button =
      new TarnButton({.symbolName = std::string(symbolName), .font = tarnSystemFont(points)},
                     TarnPlainButtonStyle{.fixedLook = {.font = tarnSystemFont(points), .foreground = colour}});
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QVBoxLayout* tarnColumnLayout(QWidget& owner, int spacing) {
  // A widget holds only one layout: if `owner` already has one, Qt warns and does not install this
  // one.
  auto* layout = new QVBoxLayout(&owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* tarnRowLayout(QWidget& owner, int spacing) {
  auto* layout = new QHBoxLayout(&owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QWidget* tarnDivider() {
  auto* line = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(0, TarnGlassTokens::borderSubtle()));
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

void tarnGlassScrollArea(QScrollArea& area) {
  area.setFrameShape(QFrame::NoFrame);
  area.setAutoFillBackground(false);
  area.viewport()->setAutoFillBackground(false);
  // HexArgb keeps the token's alpha, which the default name format would drop.
  const QString handle = TarnGlassTokens::borderStrong().name(QColor::HexArgb);
  area.verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(handle));
}

QScrollArea* tarnGlassScrollArea(QWidget* page) {
  auto* scroll = new QScrollArea;
  // The overload above sets the look; what follows adds the page and limits scrolling to the
  // vertical.
  tarnGlassScrollArea(*scroll);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(page);
  page->setAutoFillBackground(false);  // the scroll area turns it on; the ground shows through
  return scroll;
}

// Null is accepted, so tarnDiscardLayoutItems can pass on items that hold no widget. Once
// unparented, the widget is no longer deleted with its old parent, and the deleteLater call is
// what frees it.
void tarnDiscardWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

void tarnDiscardLayoutItems(QLayout& layout) {
  // Taking item 0 moves the others down, and takeAt returns null once the layout is empty, which
  // ends the loop. A widget's layout item does not own the widget, so deleting the item at once
  // leaves the widget alive until its deferred deletion.
  while (QLayoutItem* item = layout.takeAt(0)) {
    tarnDiscardWidget(item->widget());
    delete item;
  }
}

QFont tarnMonospacedFont(qreal points, QFont::Weight weight) {
  QFont font = tarnSystemFont(points, weight);
  // The hint steers Qt towards a fixed-pitch face if no family matches the name set next.
  font.setStyleHint(QFont::Monospace);
  font.setFamily(QStringLiteral("monospace"));
  return font;
}

TarnWrappingLabel::TarnWrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_TranslucentBackground);
  setWordWrap(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

// The text width is rounded up, as a hint short by a fraction of a pixel could push the last word
// onto a second line. A text 80.3 wide with a margin() of 2 and no contents margins asks for 81 +
// 4 = 85.
QSize TarnWrappingLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QMargins margins = contentsMargins();
  return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + margins.left() + margins.right() + 2 * margin(),
               int(std::ceil(metrics.height())) + margins.top() + margins.bottom() + 2 * margin());
}

TarnShapeBackground::TarnShapeBackground(TarnShapeStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {}

void TarnShapeBackground::setShape(TarnShapeStyle style) {
  style_ = std::move(style);
  update();
}

void TarnShapeBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintShape(painter, QRectF(rect()), style_);
}

TarnShapeButton::TarnShapeButton(TarnShapeStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
  setCursor(Qt::PointingHandCursor);
}

void TarnShapeButton::setShape(TarnShapeStyle style) {
  style_ = std::move(style);
  update();
}

// Without a layout both hints are an invalid QSize, which tells a surrounding layout that the
// button has no preference.
QSize TarnShapeButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize TarnShapeButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void TarnShapeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintShape(painter, QRectF(rect()), style_);
}

// Qt calls this to decide whether a press counts. The path is built from the same style and rect
// that paintEvent uses, so the click area follows setShape and resizing, and a press in the
// cut-off corners is ignored.
bool TarnShapeButton::hitButton(const QPoint& pos) const {
  return tarnShapePath(style_, QRectF(rect())).contains(QPointF(pos));
}

TarnSymbolView::TarnSymbolView(std::string symbolName, qreal points, QColor colour, QWidget* parent)
    : QWidget(parent), symbolName_(std::move(symbolName)), colour_(std::move(colour)) {
  const int side = tarnSymbolSize(points);
  setFixedSize(side, side);
  // Lets the mouse through to the widget beneath, so a symbol inside a TarnShapeButton does not
  // swallow its click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TarnSymbolView::setSymbol(std::string symbolName) {
  symbolName_ = std::move(symbolName);
  update();
}

void TarnSymbolView::setColor(QColor colour) {
  colour_ = std::move(colour);
  update();
}

void TarnSymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintSymbol(painter, QRectF(rect()), symbolName_, colour_);
}

TarnSpinner::TarnSpinner(TarnSpinnerStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  const int side = int(std::ceil(style_.side));
  setFixedSize(side, side);
  timer_.setInterval(80);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    // Twelve steps of 30 degrees, 80 ms apart, make a full turn in about 960 ms. The modulo keeps
    // the angle between 0 and 330.
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

// The timer runs only between show and hide, so a hidden spinner asks for no repaints. The angle
// is kept, and the arc resumes where it stopped.
void TarnSpinner::showEvent(QShowEvent*) { timer_.start(); }
void TarnSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void TarnSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = style_.lineWidth;
  // The stroke is centred on the ring and reaches half a line width beyond it, so the inset keeps
  // it from being clipped. With side 16 and line width 2 the ring is 12 across and its outer edge
  // lies 1 pixel inside the widget.
  const QRectF ring = QRectF(rect()).adjusted(line, line, -line, -line);
  if (style_.track) {
    painter.setPen(QPen(*style_.track, line));
    painter.drawEllipse(ring);
  }
  painter.setPen(QPen(style_.colour, line, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
  // negated angle turns the arc clockwise. An angle of 30 starts at -480, and the default 270
  // degrees span 4320.
  painter.drawArc(ring, -angle_ * 16, style_.arcDegrees * 16);
}

TarnCapsuleLabel::TarnCapsuleLabel(QString text, TarnCapsuleLabelStyle style, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TarnCapsuleLabel::setText(QString text) {
  text_ = std::move(text);
  // The size policy is fixed to sizeHint, which depends on the text. Without this call the layout
  // would keep the old width and a longer text would be elided.
  updateGeometry();
  update();
}

QSize TarnCapsuleLabel::sizeHint() const {
  const QFontMetricsF metrics(style_.font);
  // Padding is added before rounding up: a text 30.4 wide with padding 6 gives 42.4, so 43.
  return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + 2 * style_.horizontalPadding)),
               int(std::ceil(metrics.height() + 2 * style_.verticalPadding)));
}

void TarnCapsuleLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintShape(painter, QRectF(rect()), TarnShapeStyle::capsule(style_.fill, style_.border));
  painter.setFont(style_.font);
  painter.setPen(style_.foreground);
  // Only the sides are inset, since centring already places the line vertically. In a label
  // narrower than its hint the text ends in an ellipsis.
  const QRectF inner = QRectF(rect()).adjusted(style_.horizontalPadding, 0, -style_.horizontalPadding, 0);
  painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(style_.font).elidedText(text_, Qt::ElideRight, inner.width()));
}

}  // namespace tarnkit
