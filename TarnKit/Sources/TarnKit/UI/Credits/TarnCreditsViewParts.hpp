// Small widgets and helpers that the credits views and the AI settings card's
// credits section share: the busy-aware button, the health dot, a disclosure row
// and the error row that shows the account store's last failure. Labels,
// symbols, spinners, dividers and capsules are the shared glass widgets. Main
// thread.
#pragma once

#include "TarnKit/Cloud/TarnCreditsHealthStatus.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class QLayout;

namespace tarnkit {

// Each credits view, coming on screen, asks the store to refresh a sync older
// than this.
inline constexpr double tarnCreditsStaleAfterSeconds = 300;

// A fixed text of the credits views in `language` (no catalogue key).
QString tarnViewText(TarnLanguage language, std::string_view en, std::string_view tr);

// The colour the credits views give each health level.
QColor tarnCreditsHealthColor(TarnCreditsHealthStatus health);

// A glass button of the credits views: dimmed while disabled, and able to show
// the busy indicator in place of its symbol (or as its whole label).
class TarnCreditsButton : public TarnButton {
  Q_OBJECT

 public:
  TarnCreditsButton(QString title, TarnButtonStyle style, std::string symbolName = {}, QWidget* parent = nullptr);
  void setTitle(QString title);
  void setSymbol(std::string symbolName);
  // Busy: the busy indicator leads the title (`keepTitle`) or replaces the label.
  void setBusy(bool busy, bool keepTitle = true);
  bool isBusy() const { return busy_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  QString title_;
  std::string symbolName_;
  bool busy_ = false;
  bool keepTitle_ = true;
};

// Takes every item out of `layout` and discards its widget (tarnDiscardWidget:
// a widget may be removing itself from its own click).
void tarnRemoveAll(QLayout& layout);

// A row of labels sharing the first label's text baseline, `spacing` apart,
// with free space after them.
QWidget* tarnBaselineRow(std::initializer_list<QLabel*> labels, int spacing);

// The buttons in a flow that wraps onto further lines, `spacing` apart both ways.
QWidget* tarnButtonFlow(std::initializer_list<QWidget*> buttons, int spacing);

// A credits button named `name` (its object name) that runs `action` on a click.
TarnCreditsButton* tarnCreditsButton(QString title, TarnButtonStyle style, const char* name,
                                     std::function<void()> action, std::string symbolName = {});

// A filled circle of a fixed diameter.
class TarnCreditsDot : public QWidget {
  Q_OBJECT

 public:
  TarnCreditsDot(qreal diameter, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// A row that opens and closes a part of a view: a chevron ("chevron.down" while
// open, "chevron.right" while closed), a text and, optionally, a trailing word;
// the whole row takes the click. The owner flips its state in `clicked`.
class TarnCreditsDisclosureRow : public QAbstractButton {
  Q_OBJECT

 public:
  struct Style {
    qreal spacing = 6;
    qreal chevronPoints = 10;
    QColor chevronColor{};
    qreal textPoints = 11;
    QFont::Weight textWeight = QFont::Medium;
    QColor textColor{};
    qreal trailingPoints = 11;
    QColor trailingColor{};
  };
  TarnCreditsDisclosureRow(Style style, QWidget* parent = nullptr);
  void setState(bool isOpen, QString title, QString trailing = {});
  void setTitleColor(QColor color);
  bool isOpen() const { return isOpen_; }
  QString trailing() const { return trailing_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style style_;
  bool isOpen_ = false;
  QString trailing_;
};

// The store's last failure: a warning triangle and the wrapping text on a
// rounded `danger` tint the width of its parent.
class TarnCreditsErrorRow : public QWidget {
  Q_OBJECT

 public:
  struct Style {
    qreal inset = 8;
    qreal textPoints = 11;
  };
  TarnCreditsErrorRow(Style style, QWidget* parent = nullptr);
  // Hides the row for no text or an empty one.
  void setMessage(const std::optional<std::string>& message);
  QString message() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
};

}  // namespace tarnkit
