/*
 * Moves a window by watching the mouse events of its widgets before they arrive. A left press
 * records where the pointer and the window are, moves past the threshold shift the window, and the
 * release ends the drag. Callbacks come as began, then moved, then either ended or cancelled.
 */
#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"

#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace tarnkit {

TarnDraggableFloatingPanel::TarnDraggableFloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenMouseLocationProvider([] { return QPointF(QCursor::pos()); }) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { cancelOperation(); });
  // Mouse events go to the child under the pointer, not to the panel, so the filter sits on the
  // application and eventFilter() picks out this window's receivers.
  qApp->installEventFilter(this);
}

TarnDraggableFloatingPanel::~TarnDraggableFloatingPanel() {
  // The override cursor belongs to the whole application and would outlive the panel if it were
  // not popped here.
  if (pushedClosedHandCursor_) QGuiApplication::restoreOverrideCursor();
}

bool TarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(const QWidget* view) {
  // The receiver may be an inner part of a control, such as a text edit's viewport, so its
  // ancestors are checked too, up to and including the window.
  for (const QWidget* v = view; v != nullptr; v = v->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(v) != nullptr || qobject_cast<const QTextEdit*>(v) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(v) != nullptr ||
        qobject_cast<const QAbstractSlider*>(v) != nullptr ||  // sliders and scroll bars
        dynamic_cast<const TarnCustomDragTrackingView*>(v) != nullptr) {
      return true;
    }
    if (v->isWindow()) break;
  }
  return false;
}

void TarnDraggableFloatingPanel::cancelOperation() {
  // Resetting first means that a callback which hides the panel finds no drag left to cancel a
  // second time.
  resetDragState(true);
  if (onEscapePressed) onEscapePressed();
}

void TarnDraggableFloatingPanel::resignKey() { resetDragState(true); }

void TarnDraggableFloatingPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) resignKey();
  QWidget::changeEvent(event);
}

void TarnDraggableFloatingPanel::hideEvent(QHideEvent* event) {
  resetDragState(true);
  QWidget::hideEvent(event);
}

void TarnDraggableFloatingPanel::popCursor() {
  if (pushedClosedHandCursor_) {
    QGuiApplication::restoreOverrideCursor();
    pushedClosedHandCursor_ = false;
  }
}

void TarnDraggableFloatingPanel::resetDragState(bool notifyCancelled) {
  // Read before the flags are cleared; a repeated reset then sees false, so each drag reports at
  // most one cancellation.
  const bool hadStarted = didStartDragging_;
  trackingPotentialDrag_ = false;
  didStartDragging_ = false;
  popCursor();
  if (notifyCancelled && hadStarted && onDragCancelled) onDragCancelled();
}

void TarnDraggableFloatingPanel::moveWithPointer() {
  // Measured from the press, so rounding does not add up: window (100, 100), press at (150, 120),
  // pointer now at (170, 125) puts the window at (120, 105).
  const QPointF origin = dragStartWindowOrigin_ + (screenMouseLocationProvider() - dragStartScreenPoint_);
  move(origin.toPoint());
}

bool TarnDraggableFloatingPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
    return false;
  }
  auto* receiver = qobject_cast<QWidget*>(watched);
  // The release sent by routeMouseEvent() passes through this filter as well and must reach the
  // control untouched.
  if (receiver == nullptr || receiver->window() != this || deliveringSyntheticRelease_) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const std::pair<int, quint64> key{int(type), mouse->timestamp()};
  if (key == lastRoutedEvent_) return false;  // the same event on its way up to a parent
  lastRoutedEvent_ = key;
  return routeMouseEvent(receiver, mouse);
}

// Answers true when the event is consumed and the content must not see it.
bool TarnDraggableFloatingPanel::routeMouseEvent(QWidget* receiver, QMouseEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (event->button() != Qt::LeftButton) return false;
      trackingPotentialDrag_ = false;
      didStartDragging_ = false;
      popCursor();
      if (isInteractiveControlThatTracksDrag(receiver)) return false;
      trackingPotentialDrag_ = true;
      dragStartScreenPoint_ = screenMouseLocationProvider();
      dragStartWindowOrigin_ = QPointF(pos());
      // The content still gets the press, since it may turn out to be a click. That is why a
      // finished drag owes it a release.
      return false;
    }
    case QEvent::MouseMove: {
      if (!(event->buttons() & Qt::LeftButton) || !trackingPotentialDrag_) return false;
      if (didStartDragging_) {
        moveWithPointer();
        if (onDragMoved) onDragMoved(QRectF(frameGeometry()));
        return true;
      }
      if (!tarnPanelDragHasStarted(dragStartScreenPoint_, screenMouseLocationProvider())) return false;
      didStartDragging_ = true;
      if (!pushedClosedHandCursor_) {
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        pushedClosedHandCursor_ = true;
      }
      // The window moves before the callbacks run, so both receive the new frame.
      moveWithPointer();
      const QRectF frame(frameGeometry());
      if (onDragBegan) onDragBegan(frame);
      if (onDragMoved) onDragMoved(frame);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (event->button() != Qt::LeftButton) return false;
      if (!didStartDragging_) {
        trackingPotentialDrag_ = false;
        return false;
      }
      const QPointF origin(frameGeometry().topLeft());
      // The state is cleared before the release and onDragEnded go out, so hiding the panel from
      // there is not reported as a cancelled drag.
      trackingPotentialDrag_ = false;
      didStartDragging_ = false;
      popCursor();
      // Far outside everything, so the pressed control lets go without a click.
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000), Qt::LeftButton,
                          event->buttons(), event->modifiers(), event->pointingDevice());
      release.setTimestamp(event->timestamp());
      deliveringSyntheticRelease_ = true;
      QApplication::sendEvent(receiver, &release);
      deliveringSyntheticRelease_ = false;
      if (onDragEnded) onDragEnded(origin);
      return true;
    }
    default: return false;
  }
}

}  // namespace tarnkit
