// Small widgets that the kit's glass views compose: labels in a token colour,
// a symbol as a label, a shape painted behind child widgets (as a plain
// container or as a button whose whole shape takes the click) and a capsule
// label. Main thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "TarnKit/Design/TarnGlassPainting.hpp"

class QHBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace tarnkit {

class TarnButton;

// A UTF-8 text of the model as a Qt string.
inline QString tarnQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A plain-text label in `font` and `colour`, transparent behind, not selectable,
// optionally wrapping.
QLabel* tarnLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps = false);
// A symbol alone as a plain button without chrome (close, remove, clear).
TarnButton* tarnSymbolButton(std::string_view symbolName, qreal points, const QColor& colour);
// A column or row of `owner` without margins, its children `spacing` apart.
QVBoxLayout* tarnColumnLayout(QWidget& owner, int spacing);
QHBoxLayout* tarnRowLayout(QWidget& owner, int spacing);
// A hairline rule in `borderSubtle` across the available width.
QWidget* tarnDivider();
// Makes a scroll area part of the glass view: no frame, no background of its own
// (the ground shows through) and a thin translucent scroll bar. The look is set
// on the scroll bars alone, so the content keeps its own styling.
void tarnGlassScrollArea(QScrollArea& area);
// A vertical glass scroll area holding `page`, which it resizes to its width.
QScrollArea* tarnGlassScrollArea(QWidget* page);
// Takes a widget out of its view at once and deletes it once control returns to
// the event loop, so a button may replace the view that holds it from its own
// click.
void tarnDiscardWidget(QWidget* widget);
// Empties a layout for new content: its widgets go as tarnDiscardWidget sends
// them, its other items at once.
void tarnDiscardLayoutItems(QLayout& layout);
// The system font's monospaced counterpart at `points`.
QFont tarnMonospacedFont(qreal points, QFont::Weight weight = QFont::Normal);
// Sets the colour that a label's or editor's text is drawn in, wherever it sits:
// a label inside a button draws with the button's text role.
void tarnSetTextColour(QWidget& widget, const QColor& colour);

// A plain-text label that wraps, whose ideal size is its text on one line: a row
// with room keeps it on one line, a narrower place wraps it. (Qt's wrapping
// label asks for a narrower, taller shape even where one line would fit.)
class TarnWrappingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TarnWrappingLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// Paints a shape behind its children.
class TarnShapeBackground : public QWidget {
 public:
  explicit TarnShapeBackground(TarnShapeStyle style = {}, QWidget* parent = nullptr);
  void setShape(TarnShapeStyle style);
  const TarnShapeStyle& shape() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnShapeStyle style_;
};

// A plain-style button: a shape behind the child widgets of its layout, the
// whole shape taking the click. Its size is its layout's.
class TarnShapeButton : public QAbstractButton {
 public:
  explicit TarnShapeButton(TarnShapeStyle style = {}, QWidget* parent = nullptr);
  void setShape(TarnShapeStyle style);
  const TarnShapeStyle& shape() const { return style_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  TarnShapeStyle style_;
};

// A named system symbol at the size that matches a font of `points`, tinted; its
// symbol and tint may change while it is shown.
class TarnSymbolView : public QWidget {
  Q_OBJECT

 public:
  TarnSymbolView(std::string symbolName, qreal points, QColor colour, QWidget* parent = nullptr);
  void setSymbol(std::string symbolName);
  void setColor(QColor colour);
  const std::string& symbolName() const { return symbolName_; }
  const QColor& color() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbolName_;
  QColor colour_;
};

// An indeterminate progress spinner: an arc that turns while it is shown,
// optionally over a faint full ring.
struct TarnSpinnerStyle {
  qreal side = 16;
  QColor colour = QColor(255, 255, 255, 220);
  std::optional<QColor> track{};
  qreal lineWidth = 2;
  int arcDegrees = 270;
};

class TarnSpinner : public QWidget {
  Q_OBJECT

 public:
  explicit TarnSpinner(TarnSpinnerStyle style, QWidget* parent = nullptr);
  const TarnSpinnerStyle& spinnerStyle() const { return style_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnSpinnerStyle style_;
  QTimer timer_;
  int angle_ = 0;
};

// One line of text padded inside a capsule (chips, badges, pills).
struct TarnCapsuleLabelStyle {
  QFont font{};
  QColor foreground{};
  QColor fill{};
  std::optional<QColor> border{};
  qreal horizontalPadding = 6;
  qreal verticalPadding = 2;
};

class TarnCapsuleLabel : public QWidget {
  Q_OBJECT

 public:
  TarnCapsuleLabel(QString text, TarnCapsuleLabelStyle style, QWidget* parent = nullptr);
  void setText(QString text);
  const QString& text() const { return text_; }
  const TarnCapsuleLabelStyle& style() const { return style_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  TarnCapsuleLabelStyle style_;
};

}  // namespace tarnkit
