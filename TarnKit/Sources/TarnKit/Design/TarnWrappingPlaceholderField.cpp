/*
 * Shows a line edit's placeholder wrapped over several lines while the field is empty and too
 * narrow for it. Changes of text, placeholder or width go through followWidth, which records the
 * outcome in wraps_, hides or restores Qt's own placeholder and requests a new layout; paintEvent
 * then only reads wraps_. heightForWidth must answer for widths the field does not have yet, so it
 * asks wrapsAt instead.
 */
#include "TarnKit/Design/TarnWrappingPlaceholderField.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tarnkit {
namespace {

// The line edit's own inset inside its text margins.
constexpr int lineMargin = 2;

}  // namespace

TarnWrappingPlaceholderField::TarnWrappingPlaceholderField(QWidget* parent) : QLineEdit(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts consult heightForWidth only for a widget whose size policy has this flag; without it
  // the field would not grow.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(this, &QLineEdit::textChanged, this, [this] { followWidth(); });
}

void TarnWrappingPlaceholderField::setPlaceholder(const QString& placeholder) {
  if (placeholder == placeholderText()) return;
  setPlaceholderText(placeholder);
  followWidth();
}

int TarnWrappingPlaceholderField::heightForWidth(int width) const {
  const int single = sizeHint().height();
  if (!wrapsAt(width)) return single;
  // The 10'000 is only spare height to wrap into; the returned rectangle has the height the lines
  // really take.
  const QRect needed = QFontMetrics(font()).boundingRect(QRect(0, 0, placeholderRoom(width), 10'000), Qt::TextWordWrap,
                                                         placeholderText());
  return std::max(single, needed.height() + textMargins().top() + textMargins().bottom() + 2 * lineMargin);
}

void TarnWrappingPlaceholderField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  followWidth();
}

void TarnWrappingPlaceholderField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!wraps_) return;
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(TarnGlassTokens::textMuted());
  const QMargins margins = textMargins();
  const QRect area = rect().marginsRemoved(margins).adjusted(lineMargin, 0, -lineMargin, 0);
  // From the leading edge; the text keeps its own script's direction.
  const Qt::Alignment leading = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  painter.drawText(area, leading | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextWordWrap, placeholderText());
}

int TarnWrappingPlaceholderField::placeholderRoom(int width) const {
  // A field 120 wide with text margins of 8 on each side leaves 120 - 16 - 4 = 100 for the
  // placeholder.
  return width - textMargins().left() - textMargins().right() - 2 * lineMargin;
}

bool TarnWrappingPlaceholderField::wrapsAt(int width) const {
  return text().isEmpty() && !placeholderText().isEmpty() &&
         QFontMetricsF(font()).horizontalAdvance(placeholderText()) > placeholderRoom(width);
}

void TarnWrappingPlaceholderField::followWidth() {
  const bool wraps = wrapsAt(width());
  // updateGeometry below can cause another resize, which leads back here; returning when the state
  // is unchanged ends that cycle.
  if (wraps == wraps_) return;
  wraps_ = wraps;
  QPalette shades = palette();
  // Transparent while wrapping, or Qt's single elided line would show through the wrapped text.
  shades.setColor(QPalette::PlaceholderText, wraps ? QColor(Qt::transparent) : TarnGlassTokens::textMuted());
  setPalette(shades);
  updateGeometry();
  update();
}

}  // namespace tarnkit
