// A thin capsule progress bar, 5 points high and as wide as its parent allows:
// a `surface2` track and a fill in the tint. The budget summary's spending rows
// use it. Main thread.
#pragma once

#include <QColor>
#include <QWidget>

namespace tarnkit {

class TarnCompactProgressBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal barHeight = 5;
  static constexpr qreal minimumFill = 4;

  // The fill's width in `available` points: the ratio clamped to 0...1, at
  // least a 4-point stub for any positive ratio, nothing for 0, a negative ratio
  // or one that is not a number.
  static qreal fillWidth(double ratio, qreal available);

  TarnCompactProgressBar(double ratio, QColor tint, QWidget* parent = nullptr);
  void setRatio(double ratio, QColor tint);
  double ratio() const { return ratio_; }
  const QColor& tint() const { return tint_; }
  QSize sizeHint() const override { return QSize(100, int(barHeight)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double ratio_;
  QColor tint_;
};

}  // namespace tarnkit
