/*
 * Records text by posing as a paint device: QPainter sends its commands to the private engine,
 * which drops the graphics and stores each text run with the pen and transform in force.
 * textsPaintedBy renders one widget into such a device and returns a copy of the list.
 */
#include "PaintedTextRecorder.hpp"

#include <QGraphicsEffect>
#include <QTextItem>
#include <QWidget>

namespace tarnkit {

class PaintedTextRecorder::Engine final : public QPaintEngine {
 public:
  // Claims every feature so that QPainter hands its commands over instead of emulating some of
  // them.
  Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Text items arrive without pen or transform, so the latest of each is kept here. Only fields
  // flagged dirty are read.
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF& origin, const QTextItem& item) override {
    if (item.text().isEmpty()) return;
    // The origin lies on the baseline, so the top is one ascent above it: y 20, ascent 12 and
    // descent 3 give a run from 8 to 23.
    const QRectF run(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    texts.push_back({item.text(), item.font(), pen_, transform_.mapRect(run)});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<PaintedText> texts;

 private:
  QTransform transform_;
  QPen pen_;
};

PaintedTextRecorder::PaintedTextRecorder(QSize size) : size_(size), engine_(std::make_unique<Engine>()) {}
// Defined here, where Engine is complete, because unique_ptr must be able to delete it.
PaintedTextRecorder::~PaintedTextRecorder() = default;
QPaintEngine* PaintedTextRecorder::paintEngine() const { return engine_.get(); }
const std::vector<PaintedText>& PaintedTextRecorder::texts() const { return engine_->texts; }

// Fixed at 96 dpi and ratio 1, so text layout does not depend on the screen.
int PaintedTextRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
  }
}

std::vector<PaintedText> textsPaintedBy(QWidget& widget) {
  QGraphicsEffect* effect = widget.graphicsEffect();
  const bool effectWasOn = effect != nullptr && effect->isEnabled();
  if (effectWasOn) effect->setEnabled(false);
  // A widget of zero size still gets a device of at least one pixel each way.
  PaintedTextRecorder recorder(widget.size().expandedTo(QSize(1, 1)));
  widget.render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
  if (effectWasOn) effect->setEnabled(true);
  return recorder.texts();
}

}  // namespace tarnkit
