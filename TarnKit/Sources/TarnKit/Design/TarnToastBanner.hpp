// A transient status banner: a warning triangle or a check mark and a message,
// white on a dark capsule with a soft shadow. It has no timer of its own; the
// view that holds it shows and removes it. The widget keeps a margin around the
// capsule for the shadow, so the shadow is not cut off by the widget's edge.
#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

namespace tarnkit {

class TarnToastBanner : public QWidget {
 public:
  TarnToastBanner(QString message, bool isError, QWidget* parent = nullptr);

  // The symbol and its colour for the state.
  static std::string_view symbolName(bool isError);
  static QColor symbolColor(bool isError);

  const QString& message() const { return message_; }
  bool isError() const { return isError_; }
  // Where the capsule lies inside the widget.
  QRectF capsuleRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF capsuleSize() const;

  QString message_;
  bool isError_;
};

}  // namespace tarnkit
