// A push button drawn in one of the glass looks (TarnButtonStyles.hpp): its
// label (a symbol, a title or both, on one line) padded inside the look's
// background shape, which is also the area that takes clicks. The primary look
// animates its pressed state; the others change at once. Main thread.
#pragma once

#include "TarnKit/Design/TarnButtonStyles.hpp"

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

class QVariantAnimation;

namespace tarnkit {

struct TarnButtonLabel {
  QString title{};              // empty: the symbol alone
  std::string symbolName{};     // empty: the title alone
  std::optional<QFont> font{};  // the label's own font, which wins over the look's
  qreal spacing = 6;            // between symbol and title
  // A small turning progress arc in the symbol's place (a running action).
  bool showsProgress = false;
};

class TarnButton : public QAbstractButton {
  Q_OBJECT
 public:
  TarnButton(TarnButtonLabel label, TarnButtonStyle style, QWidget* parent = nullptr);

  void setButtonStyle(TarnButtonStyle style);
  const TarnButtonStyle& buttonStyle() const { return style_; }
  void setLabel(TarnButtonLabel label);
  const TarnButtonLabel& label() const { return label_; }

  // The look painted now, including a pressed state part way through its animation.
  TarnButtonLook currentLook() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void pressedChanged(bool down);
  QFont labelFont() const;
  QSizeF contentSize() const;
  bool hasLeadingMark() const { return label_.showsProgress || !label_.symbolName.empty(); }
  void updateProgressTimer();

  TarnButtonLabel label_;
  TarnButtonStyle style_;
  qreal pressedAmount_ = 0;
  QVariantAnimation* pressAnimation_;
  QTimer progressTimer_;
  int progressAngle_ = 0;
};

}  // namespace tarnkit
