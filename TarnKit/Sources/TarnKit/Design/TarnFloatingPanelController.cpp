#include "TarnKit/Design/TarnFloatingPanelController.hpp"

#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"
#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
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

std::optional<QRectF> activeScreenVisibleFrame() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<QRectF> frames;
  std::optional<std::size_t> mainIndex;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    frames.emplace_back(screens[i]->geometry());
    if (screens[i] == QGuiApplication::primaryScreen()) mainIndex = std::size_t(i);
  }
  const auto index = tarnPanelScreenIndex(frames, QPointF(QCursor::pos()), mainIndex);
  if (!index) return std::nullopt;
  return QRectF(screens[qsizetype(*index)]->availableGeometry());
}

}  // namespace

TarnFloatingPanelController::TarnFloatingPanelController(QSizeF size, bool dismissOnResignKey,
                                                         std::function<void()> onDismiss)
    : size_(size), dismissOnResignKey_(dismissOnResignKey), onDismiss_(std::move(onDismiss)) {}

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
  new QVBoxLayout(panel.get());
  panel->layout()->setContentsMargins(0, 0, 0, 0);
  panel_ = std::move(panel);
  return *panel_;
}

void TarnFloatingPanelController::show(bool centeredOnActiveScreen, std::optional<QRectF> anchorFrame,
                                       const ContentBuilder& content) {
  TarnDraggableFloatingPanel& panel = ensurePanel();
  QLayout* layout = panel.layout();
  while (QLayoutItem* old = layout->takeAt(0)) {
    delete old->widget();
    delete old;
  }
  if (std::unique_ptr<QWidget> root = content()) layout->addWidget(root.release());
  panel.resize(size_.toSize());

  if (anchorFrame) {
    panel.move(anchorFrame->topLeft().toPoint());
  } else if (centeredOnActiveScreen) {
    if (const auto visible = activeScreenVisibleFrame()) {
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
  if (dismissOnResignKey_ && isVisible()) dismiss();
}

QWidget* TarnFloatingPanelController::panel() const { return panel_.get(); }

}  // namespace tarnkit
