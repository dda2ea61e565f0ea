// Owns one floating panel, made on the first `show`, that floats above other
// windows and shows a freshly built content widget on every show: centred on the
// screen under the pointer, at an anchor, or where it last was. Escape hides it;
// so does losing activation when asked. Every dismissal orders the panel out and
// then calls `onDismiss`. The panel is never destroyed before the controller.
// Main thread only. Spaces and full-screen companions have no counterpart on
// this desktop; staying on top of other windows is what remains of them.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarnkit {

class TarnDraggableFloatingPanel;

class TarnFloatingPanelController {
 public:
  using ContentBuilder = std::function<std::unique_ptr<QWidget>()>;

  TarnFloatingPanelController(QSizeF size, bool dismissOnResignKey, std::function<void()> onDismiss);
  ~TarnFloatingPanelController();
  TarnFloatingPanelController(const TarnFloatingPanelController&) = delete;
  TarnFloatingPanelController& operator=(const TarnFloatingPanelController&) = delete;

  void show(bool centeredOnActiveScreen, std::optional<QRectF> anchorFrame, const ContentBuilder& content);
  void toggle(bool centeredOnActiveScreen, std::optional<QRectF> anchorFrame, const ContentBuilder& content);
  void hide();
  bool isVisible() const;
  // The panel stopped being the active window.
  void windowDidResignKey();

  // The panel, once made; for hosts that style it and for tests.
  QWidget* panel() const;

 private:
  TarnDraggableFloatingPanel& ensurePanel();
  void dismiss();

  std::unique_ptr<TarnDraggableFloatingPanel> panel_;
  QSizeF size_;
  bool dismissOnResignKey_;
  std::function<void()> onDismiss_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnkit
