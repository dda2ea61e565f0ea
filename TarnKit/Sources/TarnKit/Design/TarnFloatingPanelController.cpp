/*
 * Keeps one panel that is built on the first show and reused, with its content rebuilt each time.
 * Showing places the panel, raises it and activates it. Toggling a visible panel, hide, the Escape
 * handler and, if enabled, loss of activation all end in dismiss, which hides the panel and then
 * calls onDismiss_.
 */
#include "TarnKit/Design/TarnFloatingPanelController.hpp"

#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"
#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <QCursor>
#include <QVBoxLayout>

namespace tarnkit {

namespace {

// The controller's panel: unlike the host's draggable panel it tells its owner
// when it loses activation. It is moved by its background like the other.
class TarnFloatingNSPanel final : public TarnDraggableFloatingPanel {
 public:
  std::function<void()> onResignKey;

 protected:
  void resignKey() override {
    TarnDraggableFloatingPanel::resignKey();
    if (onResignKey) onResignKey();
  }
};

}  // namespace

TarnFloatingPanelController::TarnFloatingPanelController(QSizeF size, bool dismissOnResignKey,
                                                         std::function<void()> onDismiss)
    : size_(size), dismissOnResignKey_(dismissOnResignKey), onDismiss_(std::move(onDismiss)) {}

// Tells an Escape handler that runs during or after teardown not to call dismiss() on this object.
TarnFloatingPanelController::~TarnFloatingPanelController() { *alive_ = false; }

TarnDraggableFloatingPanel& TarnFloatingPanelController::ensurePanel() {
  if (panel_) return *panel_;
  auto panel = std::make_unique<TarnFloatingNSPanel>();
  panel->setAttribute(Qt::WA_TranslucentBackground);
  panel->resize(size_.toSize());
  panel->onResignKey = [this] { windowDidResignKey(); };
  panel->onEscapePressed = [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock() && *alive.lock()) dismiss();
  };
  // The layout installs itself on the panel, which owns it; show() relies on it being there.
  new QVBoxLayout(panel.get());
  panel->layout()->setContentsMargins(0, 0, 0, 0);
  panel_ = std::move(panel);
  return *panel_;
}

void TarnFloatingPanelController::show(bool centeredOnActiveScreen, std::optional<QRectF> anchorFrame,
                                       const ContentBuilder& content) {
  TarnDraggableFloatingPanel& panel = ensurePanel();
  QLayout* layout = panel.layout();
  // Deleting a layout item does not delete its widget, so both go. The old content is gone before
  // content() runs.
  while (QLayoutItem* old = layout->takeAt(0)) {
    delete old->widget();
    delete old;
  }
  // addWidget makes the panel the parent, which then owns the widget; a null result leaves the
  // panel empty.
  if (std::unique_ptr<QWidget> root = content()) layout->addWidget(root.release());
  panel.resize(size_.toSize());

  if (anchorFrame) {
    // At the anchor's origin, moved only as far as keeps the panel on the anchor's screen.
    QPointF origin = anchorFrame->topLeft();
    if (const auto visible = tarnScreenVisibleFrameAt(origin)) {
      origin = tarnOriginKeptOnScreen(QRectF(origin, QSizeF(panel.size())), *visible);
    }
    panel.move(origin.toPoint());
  } else if (centeredOnActiveScreen) {
    // With no screen found under the pointer the panel keeps its position, as it does when neither
    // an anchor nor centring is asked for.
    if (const auto visible = tarnScreenVisibleFrameAt(QPointF(QCursor::pos()))) {
      panel.move(tarnCenteredPanelOrigin(*visible, size_).toPoint());
    }
  }
  panel.show();
  panel.raise();
  panel.activateWindow();
}

void TarnFloatingPanelController::toggle(bool centeredOnActiveScreen, std::optional<QRectF> anchorFrame,
                                         const ContentBuilder& content) {
  if (isVisible()) {
    dismiss();
  } else {
    show(centeredOnActiveScreen, anchorFrame, content);
  }
}

void TarnFloatingPanelController::hide() { dismiss(); }

void TarnFloatingPanelController::dismiss() {
  if (panel_) panel_->hide();
  if (onDismiss_) onDismiss_();
}

bool TarnFloatingPanelController::isVisible() const { return panel_ && panel_->isVisible(); }

void TarnFloatingPanelController::windowDidResignKey() {
  // The visibility test keeps a hidden panel that loses activation from reporting a second
  // dismissal.
  if (dismissOnResignKey_ && isVisible()) dismiss();
}

QWidget* TarnFloatingPanelController::panel() const { return panel_.get(); }

}  // namespace tarnkit
