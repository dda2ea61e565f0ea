/*
 * Follows a drag from press to release and reports when it crosses the host window's edge. Moves
 * do nothing until the drag has started, then only changes between inside and outside are passed
 * on. A release ends the tracking first and reports a drop only if the last state was outside.
 */
#include "TarnKit/Design/TarnTearOffDragRegion.hpp"

#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

namespace tarnkit {

TarnTearOffDragRegion::TarnTearOffDragRegion(QWidget* parent)
    : QWidget(parent), screenMouseLocationProvider([] { return QPointF(QCursor::pos()); }) {
  setCursor(Qt::OpenHandCursor);
}

TarnTearOffDragRegion::~TarnTearOffDragRegion() {
  // Override cursors form an application-wide stack, so a region destroyed in mid-drag must pop
  // its own entry or the closed hand would stay.
  if (pushedCursor_) QGuiApplication::restoreOverrideCursor();
}

void TarnTearOffDragRegion::mousePressEvent(QMouseEvent* event) {
  isTracking_ = true;
  isOutsideHost_ = false;
  startScreenPoint_ = screenMouseLocationProvider();
  event->accept();
}

void TarnTearOffDragRegion::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // A region that is its own window has no host to leave.
  if (!isTracking_ || isWindow()) return;
  const QRectF hostFrame(window()->frameGeometry());
  const QPointF pointer = screenMouseLocationProvider();
  if (!tarnTearOffHasStarted(startScreenPoint_, pointer)) return;
  if (!pushedCursor_) {
    QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    pushedCursor_ = true;
  }
  const bool outside = tarnTearOffIsOutside(hostFrame, pointer);
  if (outside == isOutsideHost_) return;
  isOutsideHost_ = outside;
  if (outside) hapticPerformer(TarnHapticPattern::alignment);
  if (onTearOffStateChanged) onTearOffStateChanged(outside);
}

void TarnTearOffDragRegion::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!isTracking_) return;
  const bool wasOutside = isOutsideHost_;
  const QPointF pointer = screenMouseLocationProvider();
  // Clears the state that wasOutside has just saved, and sends onTearOffStateChanged(false) before
  // the drop is reported.
  cleanup();
  if (wasOutside) {
    hapticPerformer(TarnHapticPattern::levelChange);
    if (onTearOffDropped) onTearOffDropped(pointer);
  }
}

void TarnTearOffDragRegion::cleanup() {
  isTracking_ = false;
  if (isOutsideHost_) {
    isOutsideHost_ = false;
    if (onTearOffStateChanged) onTearOffStateChanged(false);
  }
  if (pushedCursor_) {
    QGuiApplication::restoreOverrideCursor();
    pushedCursor_ = false;
  }
}

}  // namespace tarnkit
