// A paint device that draws nothing and keeps every text item painted on it:
// the text, its font and pen, and where it landed (in the coordinates of the
// widget rendered into it). The view tests render widgets into it to see what
// text a view really shows, after its own eliding and layout.
#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

class QWidget;

namespace tarnkit {

struct PaintedText {
  QString text;
  QFont font;
  QPen pen;
  QRectF bounds;  // the run's advance by its ascent and descent, around its baseline
};

class PaintedTextRecorder final : public QPaintDevice {
 public:
  explicit PaintedTextRecorder(QSize size);
  ~PaintedTextRecorder() override;
  QPaintEngine* paintEngine() const override;
  const std::vector<PaintedText>& texts() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  QSize size_;
  std::unique_ptr<Engine> engine_;
};

// The texts `widget` paints itself, its children left out. Graphics effects
// (the dimming of a disabled button) paint into a pixmap first, out of the
// recorder's sight, so the widget's effect is off while it is recorded.
std::vector<PaintedText> textsPaintedBy(QWidget& widget);

}  // namespace tarnkit
