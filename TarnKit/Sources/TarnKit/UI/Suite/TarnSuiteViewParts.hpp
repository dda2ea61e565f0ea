// Small drawing parts that the suite status views share: a capsule holding a
// dot, a symbol and a title (badges, chips, pills; passive or clickable), a
// capsule progress bar, an elided label and an adaptive grid. Labels, symbols,
// spinners and the named text sizes are the shared glass ones. Main thread.
#pragma once

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

// What a capsule shows, leading to trailing: a dot, a symbol, a title.
struct TarnCapsuleContent {
  QString title{};
  std::string symbolName{};
  qreal symbolPoints = 0;  // 0: the title font's size
  QFont font{};
  QColor foreground{};
  std::optional<QColor> symbolColor{};  // none: the foreground
  std::optional<QColor> dotColor{};
  qreal dotSize = 6;
  qreal spacing = 5;
  qreal horizontalPadding = 0;
  qreal verticalPadding = 0;
  TarnShapeStyle background{};
};

QSizeF tarnCapsuleContentSize(const TarnCapsuleContent& content);
void tarnPaintCapsuleContent(QPainter& painter, const QRectF& rect, const TarnCapsuleContent& content,
                             bool rightToLeft);

class TarnSuiteCapsuleLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TarnSuiteCapsuleLabel(TarnCapsuleContent content, QWidget* parent = nullptr);
  const TarnCapsuleContent& capsule() const { return content_; }
  void setCapsule(TarnCapsuleContent content);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnCapsuleContent content_;
};

// A capsule without platform chrome that takes clicks on its shape.
class TarnCapsuleButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TarnCapsuleButton(TarnCapsuleContent content, QWidget* parent = nullptr);
  const TarnCapsuleContent& capsule() const { return content_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  TarnCapsuleContent content_;
};

// A full-width capsule track with a leading capsule fill in a horizontal
// gradient. `fillWidth` turns the bar's width into the fill's (0: no fill).
struct TarnCapsuleBarStyle {
  qreal height = 6;
  QColor track{};
  QColor fillLeading{};
  QColor fillTrailing{};
  std::function<qreal(qreal barWidth)> fillWidth{};
};

class TarnCapsuleBar : public QWidget {
  Q_OBJECT
 public:
  explicit TarnCapsuleBar(TarnCapsuleBarStyle style, QWidget* parent = nullptr);
  const TarnCapsuleBarStyle& barStyle() const { return style_; }
  qreal currentFillWidth() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnCapsuleBarStyle style_;
};

// Text cut with an ellipsis at its tail (or, with `middle`, in its middle) after
// at most `maxLines` lines. Its minimum width is 0, so a row may squeeze it.
class TarnElidedLabel : public QWidget {
  Q_OBJECT
 public:
  TarnElidedLabel(QString text, QFont font, QColor color, int maxLines = 1, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  const QColor& color() const { return color_; }
  int maxLines() const { return maxLines_; }
  void setElideMiddle(bool middle);
  // A single line first shrinks down to this share of its size before it is cut.
  void setMinimumScale(qreal scale);
  // The lines as drawn at `width`.
  QStringList linesForWidth(qreal width) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  QColor color_;
  int maxLines_;
  bool middle_ = false;
  qreal minimumScale_ = 1;
};

// Columns of at least `minimumColumnWidth`, as many as fit, sharing the width;
// items fill the columns row by row, each row as tall as its tallest item.
struct TarnAdaptiveGridSpacing {
  qreal minimumColumnWidth = 100;
  qreal columnSpacing = 8;
  qreal rowSpacing = 8;
};

class TarnAdaptiveGridLayout : public QLayout {
 public:
  // How many columns fit in `width` (at least one).
  static int columnCount(const TarnAdaptiveGridSpacing& spacing, qreal width);

  explicit TarnAdaptiveGridLayout(TarnAdaptiveGridSpacing spacing, QWidget* parent = nullptr);
  ~TarnAdaptiveGridLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  TarnAdaptiveGridSpacing spacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace tarnkit
