// A floating tool window that the user moves by dragging anywhere on its
// content. Drags that begin on text, sliders, scroll bars or a view marked
// TarnCustomDragTrackingView stay with that control; any other press arms a drag
// that starts once the pointer is 4 points away. The closed-hand cursor is
// pushed once per drag and popped when the drag ends, is cancelled (Escape,
// losing activation, hiding) or a new press comes. A finished drag hands the
// content a release far outside it, so the control under the pointer ends its
// tracking without a click. Callbacks run synchronously on the main thread.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace tarnkit {

// Marker for views that track drags themselves, as text fields and sliders do.
class TarnCustomDragTrackingView {
 public:
  virtual ~TarnCustomDragTrackingView() = default;
};

class TarnDraggableFloatingPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TarnDraggableFloatingPanel(QWidget* parent = nullptr);
  ~TarnDraggableFloatingPanel() override;

  std::function<void()> onEscapePressed;
  std::function<void(QRectF)> onDragBegan;   // the frame after the first move
  std::function<void(QRectF)> onDragMoved;   // the new frame
  std::function<void(QPointF)> onDragEnded;  // the frame origin at release
  std::function<void()> onDragCancelled;
  // Pointer positions during a drag, in desktop coordinates.
  std::function<QPointF()> screenMouseLocationProvider;

  // True when a press on `view` belongs to the control rather than to a drag.
  static bool isInteractiveControlThatTracksDrag(const QWidget* view);

  void cancelOperation();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  virtual void resignKey();

 private:
  bool routeMouseEvent(QWidget* receiver, QMouseEvent* event);
  void moveWithPointer();
  void popCursor();
  void resetDragState(bool notifyCancelled);

  bool trackingPotentialDrag_ = false;
  bool didStartDragging_ = false;
  bool pushedClosedHandCursor_ = false;
  bool deliveringSyntheticRelease_ = false;
  QPointF dragStartScreenPoint_;
  QPointF dragStartWindowOrigin_;
  // Qt hands a mouse event to each ancestor in turn; route it only once.
  std::pair<int, quint64> lastRoutedEvent_{0, 0};
};

}  // namespace tarnkit
