// A region that the user can drag out of its window to tear it off: once the
// pointer is 8 points from the press it tells whether the drag is outside the
// window (beyond its frame grown by 4 points), with the closed-hand cursor and a
// haptic tap on leaving, and on a release outside it reports the drop point in
// desktop coordinates. Claims its drags inside a draggable panel. This desktop
// has no haptic device: the default performer does nothing. Main thread only.
#pragma once

#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"

#include <QPointF>
#include <QWidget>

#include <functional>

namespace tarnkit {

enum class TarnHapticPattern { alignment, levelChange };

class TarnTearOffDragRegion : public QWidget, public TarnCustomDragTrackingView {
  Q_OBJECT
 public:
  explicit TarnTearOffDragRegion(QWidget* parent = nullptr);
  ~TarnTearOffDragRegion() override;

  std::function<void(bool)> onTearOffStateChanged;  // true outside the window, false back or done
  std::function<void(QPointF)> onTearOffDropped;
  std::function<QPointF()> screenMouseLocationProvider;
  std::function<void(TarnHapticPattern)> hapticPerformer = [](TarnHapticPattern) {};

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void cleanup();

  bool isTracking_ = false;
  bool isOutsideHost_ = false;
  QPointF startScreenPoint_;
  bool pushedCursor_ = false;
};

}  // namespace tarnkit
