/*
 * Makes a header inside the window behave as its titlebar and keeps content clear of the window
 * buttons. The window measures its metrics when it is shown, resized or changes state, tells its
 * callback, and hands changed figures to the descendants that consume them. The header bar and the
 * sidebar clearance turn those figures into layout margins. A drag area beneath the header's
 * content turns clicks into window actions.
 */
#include "TarnKit/Design/TarnUnifiedTitlebar.hpp"

#include "Platform/Foundation/UserDefaults.hpp"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tarnkit {

TarnWindowDragArea::TarnWindowDragArea(QWidget* parent) : QWidget(parent) {}

void TarnWindowDragArea::perform(QWidget& window, TarnTitlebarClickAction action) {
  switch (action) {
    case TarnTitlebarClickAction::drag:
      // The handle is null until the native window exists. The move itself is run by the window
      // system.
      if (QWindow* handle = window.windowHandle()) handle->startSystemMove();
      break;
    case TarnTitlebarClickAction::miniaturize: window.showMinimized(); break;
    case TarnTitlebarClickAction::zoom:
      if (window.isMaximized()) {
        window.showNormal();
      } else {
        window.showMaximized();
      }
      break;
    case TarnTitlebarClickAction::none: break;
  }
}

void TarnWindowDragArea::mousePressEvent(QMouseEvent* event) {
  // A third click arrives as a plain press: it drags, as any click but the second.
  if (parentWidget() == nullptr) {
    // A drag area without a parent is a window itself and has no titlebar to stand in for.
    QWidget::mousePressEvent(event);
    return;
  }
  // The double-click preference is read only for a second click, so none is passed here.
  perform(*window(), tarnTitlebarClickAction(1, std::nullopt));
}

void TarnWindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (parentWidget() == nullptr) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  const auto preference = platform::UserDefaults::standard().string("AppleActionOnDoubleClick");
  perform(*window(), tarnTitlebarClickAction(2, preference));
}

TarnUnifiedHeaderBar::TarnUnifiedHeaderBar(TarnUnifiedHeaderBarOptions options, QWidget* parent)
    : QWidget(parent), options_(options), dragArea_(new TarnWindowDragArea(this)), row_(new QHBoxLayout(this)) {
  setMinimumHeight(int(std::ceil(options_.minHeight)));
  // Keeps the area under the row's widgets, which get their own clicks; clicks in the gaps reach
  // the area. It is not in the layout, so resizeEvent sizes it.
  dragArea_->lower();
  setTitlebarMetrics(TarnUnifiedTitlebarMetrics{});
}

void TarnUnifiedHeaderBar::setTitlebarMetrics(const TarnUnifiedTitlebarMetrics& metrics) {
  metrics_ = metrics;
  applyMargins();
}

void TarnUnifiedHeaderBar::applyMargins() {
  // Layout margins are not mirrored: in right-to-left windows the window buttons,
  // and with them the leading edge, are on the right.
  const int vertical = int(options_.verticalPadding);
  // Rounded up so that a fraction does not let content slip under the buttons: 78.2 becomes 79.
  const int leading = int(std::ceil(metrics_.leadingClearance));
  const int trailing = int(options_.trailingPadding);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  row_->setContentsMargins(rtl ? trailing : leading, vertical, rtl ? leading : trailing, vertical);
}

void TarnUnifiedHeaderBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The margins are stored as left and right, so a change of direction has to compute them again.
  if (event->type() == QEvent::LayoutDirectionChange) applyMargins();
}

void TarnUnifiedHeaderBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), options_.backgroundColor);
}

void TarnUnifiedHeaderBar::resizeEvent(QResizeEvent* event) {
  dragArea_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

TarnSidebarTitlebarClearance::TarnSidebarTitlebarClearance(double extraTop, QWidget* parent)
    : QWidget(parent), extraTop_(extraTop), column_(new QVBoxLayout(this)) {
  setTitlebarMetrics(TarnUnifiedTitlebarMetrics{});
}

void TarnSidebarTitlebarClearance::setTitlebarMetrics(const TarnUnifiedTitlebarMetrics& metrics) {
  // The sum is rounded up once: 8 extra and a clearance of 28.5 give 37.
  column_->setContentsMargins(0, int(std::ceil(extraTop_ + metrics.sidebarTopClearance)), 0, 0);
}

TarnUnifiedTitlebarWindow::TarnUnifiedTitlebarWindow(TarnUnifiedTitlebarMode mode, double fullscreenLeading,
                                                     double trafficLightGap, QWidget* parent)
    : QWidget(parent), mode_(mode), fullscreenLeading_(fullscreenLeading), trafficLightGap_(trafficLightGap) {
  tarnConfigureUnifiedTitlebar(chrome_, mode_);
}

TarnUnifiedTitlebarMetrics TarnUnifiedTitlebarWindow::measure() const {
  // The window manager's buttons are out of reach: none can be measured.
  return tarnMeasureTitlebarMetrics(height(), isFullScreen(), {}, fullscreenLeading_, trafficLightGap_);
}

// Keeps two records: lastReported_ is what the callback was told, metrics_ what the children get.
// The first is empty at the start, so the first measurement reaches the callback even if it equals
// the default metrics.
void TarnUnifiedTitlebarWindow::reportCurrentMetrics() {
  const TarnUnifiedTitlebarMetrics measured = measure();
  if (lastReported_ && *lastReported_ == measured) return;
  // Stored before the callback runs, so a nested call with the same figures returns at once.
  lastReported_ = measured;
  if (onMetricsChange) onMetricsChange(measured);
  if (!(metrics_ == measured)) {
    metrics_ = measured;
    publish();
  }
}

void TarnUnifiedTitlebarWindow::publish() {
  // The search is recursive, so consumers are found at any depth.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (auto* consumer = dynamic_cast<TarnTitlebarMetricsConsumer*>(child)) consumer->setTitlebarMetrics(metrics_);
  }
}

void TarnUnifiedTitlebarWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reportCurrentMetrics();
}

void TarnUnifiedTitlebarWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) reportCurrentMetrics();
}

void TarnUnifiedTitlebarWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Children get the current figures even when the measurement below finds no change and so
  // publishes nothing.
  publish();
  reportCurrentMetrics();
  // Measures once more when control is back in the event loop, to catch a state that settles after
  // showing. Passing this as context drops the call if the window is destroyed first.
  QTimer::singleShot(0, this, [this] { reportCurrentMetrics(); });
}

// Waits for ChildPolished because at ChildAdded the child may still be under construction, when
// the cast in publish() would miss it. The event comes for direct children only.
void TarnUnifiedTitlebarWindow::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A header added after a measurement reads the current figures at once.
  if (event->type() == QEvent::ChildPolished) publish();
}

}  // namespace tarnkit
