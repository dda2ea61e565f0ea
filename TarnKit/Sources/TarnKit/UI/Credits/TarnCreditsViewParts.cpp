/*
 * Holds the small widgets and layout helpers that credits views are put together from. The widgets
 * store what their setters receive and then relabel, repaint or ask for a new size, so a view
 * passes in state and does no drawing itself. The disclosure row lays out its text by hand and
 * mirrors it for right-to-left languages. The helpers that build rows and buttons return widgets
 * without a parent, which the caller has to place in a layout or own.
 */
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/ZivuZoveLayout.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tarnkit {

QString tarnViewText(TarnLanguage language, std::string_view en, std::string_view tr) {
  return tarnQString(tarnText(en, tr, std::nullopt, language));
}

// The same mapping as the dot colours in TarnCreditsHeaderPill::colors; change both together, or
// the pill and the other views will disagree about a health level.
QColor tarnCreditsHealthColor(TarnCreditsHealthStatus health) {
  switch (health) {
    case TarnCreditsHealthStatus::disconnected: return TarnGlassTokens::textMuted();
    case TarnCreditsHealthStatus::healthy: return TarnGlassTokens::success();
    case TarnCreditsHealthStatus::warning: return TarnGlassTokens::warning();
    case TarnCreditsHealthStatus::critical: return TarnGlassTokens::danger();
  }
  return TarnGlassTokens::textMuted();
}

// ---- button ----------------------------------------------------------------------------------------

TarnCreditsButton::TarnCreditsButton(QString title, TarnButtonStyle style, std::string symbolName, QWidget* parent)
    : TarnButton({.title = title, .symbolName = symbolName}, style, parent),
      title_(std::move(title)),
      symbolName_(std::move(symbolName)) {
  setCursor(Qt::PointingHandCursor);
}

void TarnCreditsButton::setTitle(QString title) {
  // The title is stored even while a busy button hides it, so it comes back when the work ends.
  title_ = std::move(title);
  relabel();
}

void TarnCreditsButton::setSymbol(std::string symbolName) {
  symbolName_ = std::move(symbolName);
  relabel();
}

// With keepTitle the progress sign stands beside the title; without it the title is blank until
// busy is false again.
void TarnCreditsButton::setBusy(bool busy, bool keepTitle) {
  busy_ = busy;
  keepTitle_ = keepTitle;
  relabel();
}

void TarnCreditsButton::relabel() {
  // Starts from the current label, so the fields that are not set here keep their values.
  TarnButtonLabel next = label();
  next.symbolName = symbolName_;
  next.showsProgress = busy_;
  next.title = busy_ && !keepTitle_ ? QString() : title_;
  setLabel(std::move(next));
}

void TarnCreditsButton::changeEvent(QEvent* event) {
  // Qt also sends this event when a parent is enabled or disabled, so the dimming follows the
  // effective state and not just direct calls.
  if (event->type() == QEvent::EnabledChange) {
    if (isEnabled()) {
      // Passing null removes the effect and deletes it; the widget owns the effect it was given.
      setGraphicsEffect(nullptr);
    } else {
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.45);
      setGraphicsEffect(dim);
    }
  }
  TarnButton::changeEvent(event);
}

void tarnRemoveAll(QLayout& layout) {
  // takeAt returns null once the layout is empty, which ends the loop. It hands the item to the
  // caller, and deleting an item leaves its widget alive, so the widget is discarded separately
  // and first.
  while (QLayoutItem* item = layout.takeAt(0)) {
    tarnDiscardWidget(item->widget());
    delete item;
  }
}

QWidget* tarnBaselineRow(std::initializer_list<QLabel*> labels, int spacing) {
  auto* holder = new QWidget;
  auto* row = tarnRowLayout(*holder, spacing);
  qreal ascent = 0;
  // The largest ascent must be known before any label is moved. With ascents of 20 and 12, the
  // second label gets a top margin of 8.
  for (QLabel* label : labels) ascent = std::max(ascent, QFontMetricsF(label->font()).ascent());
  for (QLabel* label : labels) {
    // Each label drops by the difference of ascents, so all baselines meet.
    label->setContentsMargins(0, int(std::round(ascent - QFontMetricsF(label->font()).ascent())), 0, 0);
    // The margins line up the baselines only if all labels start at the same top edge, so centring
    // them here would undo the work.
    row->addWidget(label, 0, Qt::AlignTop);
  }
  // Takes up the spare width, so the labels stay together at the leading edge.
  row->addStretch();
  return holder;
}

QWidget* tarnButtonFlow(std::initializer_list<QWidget*> buttons, int spacing) {
  auto* holder = new QWidget;
  auto* flow = new ZivuZoveLayout({.spacing = qreal(spacing), .lineSpacing = qreal(spacing)}, holder);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QWidget* button : buttons) flow->addWidget(button);
  return holder;
}

TarnCreditsButton* tarnCreditsButton(QString title, TarnButtonStyle style, const char* name,
                                     std::function<void()> action, std::string symbolName) {
  auto* button = new TarnCreditsButton(std::move(title), style, std::move(symbolName));
  button->setObjectName(QString::fromLatin1(name));
  // The button is also the context of the connection, so the action is dropped with it. The action
  // must hold a callable: an empty std::function throws when it is called on a click.
  QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
  return button;
}

// ---- dot -----------------------------------------------------------------------------------------

TarnCreditsDot::TarnCreditsDot(qreal diameter, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
  // Rounded up to whole units, and the ellipse fills the widget, so a diameter of 6.5 is painted
  // as 7.
  const int side = static_cast<int>(std::ceil(diameter));
  setFixedSize(side, side);
}

void TarnCreditsDot::setColor(QColor color) {
  color_ = color;
  update();
}

void TarnCreditsDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(QRectF(rect()));
}

// ---- disclosure row --------------------------------------------------------------------------------

TarnCreditsDisclosureRow::TarnCreditsDisclosureRow(Style style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The row can be reached with the Tab key, but a click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
}

void TarnCreditsDisclosureRow::setState(bool isOpen, QString title, QString trailing) {
  isOpen_ = isOpen;
  setText(std::move(title));
  trailing_ = std::move(trailing);
  // A new title or trailing text changes the size hint; the repaint is needed as well, because
  // opening or closing may change nothing but the chevron.
  updateGeometry();
  update();
}

void TarnCreditsDisclosureRow::setTitleColor(QColor color) {
  // Colour has no effect on the size, so a repaint is enough.
  style_.textColor = color;
  update();
}

QSize TarnCreditsDisclosureRow::sizeHint() const {
  const QFontMetricsF title(tarnSystemFont(style_.textPoints, style_.textWeight));
  const QFontMetricsF trailing(tarnSystemFont(style_.trailingPoints, QFont::Medium));
  const qreal chevron = tarnSymbolSize(style_.chevronPoints);
  qreal width = chevron + style_.spacing + title.horizontalAdvance(text());
  if (!trailing_.isEmpty()) width += style_.spacing + trailing.horizontalAdvance(trailing_);
  const qreal height = std::max({chevron, title.height(), trailing_.isEmpty() ? 0.0 : trailing.height()});
  // toSize rounds to the nearest integer, so the added 1 keeps the width from falling below the
  // measured text.
  return QSizeF(width + 1, height).toSize();
}

QSize TarnCreditsDisclosureRow::minimumSizeHint() const {
  // Far narrower than the hint, so a tight layout may squeeze the row; paintEvent then shortens
  // the title.
  return QSize(tarnSymbolSize(style_.chevronPoints) * 3, sizeHint().height());
}

void TarnCreditsDisclosureRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal chevron = tarnSymbolSize(style_.chevronPoints);
  const QRectF bounds(rect());
  // Laid out left to right, then mirrored for right-to-left languages.
  auto place = [&](qreal x, qreal w) { return rtl ? bounds.width() - x - w : x; };
  const qreal chevronY = (bounds.height() - chevron) / 2;
  tarnPaintSymbol(painter, QRectF(place(0, chevron), chevronY, chevron, chevron),
                  isOpen_ ? "chevron.down" : (rtl ? "chevron.left" : "chevron.right"), style_.chevronColor);

  // The trailing text is measured first because it keeps its full width, and the title has to
  // manage with what is left.
  qreal trailingWidth = 0;
  if (!trailing_.isEmpty()) {
    const QFont font = tarnSystemFont(style_.trailingPoints, QFont::Medium);
    trailingWidth = QFontMetricsF(font).horizontalAdvance(trailing_) + 1;
    painter.setFont(font);
    painter.setPen(style_.trailingColor);
    // The rectangle is mirrored already, so AlignAbsolute is needed to stop Qt from mirroring the
    // alignment again; the side is chosen by hand.
    painter.drawText(QRectF(place(bounds.width() - trailingWidth, trailingWidth), 0, trailingWidth, bounds.height()),
                     Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), trailing_);
    trailingWidth += style_.spacing;
  }
  const qreal textX = chevron + style_.spacing;
  // In a row 200 wide with a chevron of 10, a spacing of 6 and a trailing text of 39, the title
  // gets 200 - 16 - 46 = 138. A row too narrow for the other parts gives 0 instead of a negative
  // width.
  const qreal textWidth = std::max<qreal>(bounds.width() - textX - trailingWidth, 0);
  const QFont font = tarnSystemFont(style_.textPoints, style_.textWeight);
  painter.setFont(font);
  painter.setPen(style_.textColor);
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textWidth);
  painter.drawText(QRectF(place(textX, textWidth), 0, textWidth, bounds.height()),
                   Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

// ---- error row -------------------------------------------------------------------------------------

TarnCreditsErrorRow::TarnCreditsErrorRow(Style style, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(style.inset), int(style.inset), int(style.inset), int(style.inset));
  row->setSpacing(6);
  auto* icon = new TarnSymbolView("exclamationmark.triangle.fill", 11, TarnGlassTokens::warning());
  auto* iconColumn = new QVBoxLayout;
  iconColumn->setContentsMargins(0, 1, 0, 0);
  iconColumn->addWidget(icon);
  // The stretch keeps the icon at the top, beside the first line, when the message is taller than
  // the icon.
  iconColumn->addStretch();
  row->addLayout(iconColumn);
  text_ = tarnLabel({}, tarnSystemFont(style.textPoints, QFont::Normal), TarnGlassTokens::textPrimary(), true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(text_, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The row takes no room until setMessage gives it a text.
  hide();
}

void TarnCreditsErrorRow::setMessage(const std::optional<std::string>& message) {
  // A missing and an empty message are treated alike: the text is cleared and the row hidden.
  const bool shown = message && !message->empty();
  text_->setText(shown ? tarnQString(*message) : QString());
  setVisible(shown);
}

// isHidden asks about the row itself and not about its parents, so the message is reported even
// before the surrounding window is on screen.
QString TarnCreditsErrorRow::message() const { return isHidden() ? QString() : text_->text(); }

void TarnCreditsErrorRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  tarnPaintShape(painter, QRectF(rect()),
                 TarnShapeStyle::roundedRectangle(8, tarnWithOpacity(TarnGlassTokens::danger(), 0.16)));
}

}  // namespace tarnkit
