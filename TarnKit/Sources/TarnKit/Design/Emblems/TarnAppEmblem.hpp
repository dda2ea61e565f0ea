// Shows one app's emblem in a square of `size` points: the renderer's cached
// white-glass image at twice the size, stretched to fit with smooth scaling and
// centred; as a template it is a mask tinted with the widget's foreground colour.
// Main thread only, like every widget; paintEmblem may draw into any painter.
#pragma once

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"

#include <QColor>
#include <QWidget>

namespace tarnkit {

class TarnAppEmblem : public QWidget {
 public:
  TarnAppEmblem(TarnAppIdentity app, qreal size, bool asTemplate, QWidget* parent = nullptr);

  TarnAppIdentity app() const { return app_; }
  qreal emblemSize() const { return size_; }
  bool asTemplate() const { return asTemplate_; }
  QSize sizeHint() const override;

  // What the view paints: the emblem of `app` at `size` points fitted into the
  // centre of `rect`, in its own colours or, as a template, in `templateColor`.
  static void paintEmblem(QPainter& painter, const QRectF& rect, TarnAppIdentity app, qreal size, bool asTemplate,
                          const QColor& templateColor);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnAppIdentity app_;
  qreal size_;
  bool asTemplate_;
};

}  // namespace tarnkit
