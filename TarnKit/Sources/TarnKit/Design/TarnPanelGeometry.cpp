/*
 * Places panels and popovers by plain arithmetic on rectangles, and judges drags by straight-line
 * distance from the press. Except for tarnScreenVisibleFrameAt, which asks Qt for the screens, the
 * results depend on the arguments and fixed thresholds alone.
 */
#include "TarnKit/Design/TarnPanelGeometry.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tarnkit {

namespace {
double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }
}  // namespace

std::optional<std::size_t> tarnPanelScreenIndex(const std::vector<QRectF>& screenFrames, QPointF pointer,
                                                std::optional<std::size_t> mainIndex) {
  for (std::size_t i = 0; i < screenFrames.size(); ++i) {
    const QRectF& frame = screenFrames[i];
    // Half-open bounds give a shared edge to one screen: with frames 0 to 1920 and 1920 to 3840, x
    // = 1920 belongs to the second.
    if (pointer.x() >= frame.left() && pointer.x() < frame.right() && pointer.y() >= frame.top() &&
        pointer.y() < frame.bottom()) {
      return i;
    }
  }
  // An index beyond the list is passed over in favour of the first screen.
  if (mainIndex && *mainIndex < screenFrames.size()) return mainIndex;
  if (!screenFrames.empty()) return 0;
  return std::nullopt;
}

QPointF tarnCenteredPanelOrigin(const QRectF& visibleFrame, QSizeF size) {
  const double x = visibleFrame.center().x() - size.width() * 0.5;
  // With y growing downwards "above" means smaller: the top edge is the lesser of
  // the raised centre position and the one that keeps 24 points below the panel.
  const double raised = visibleFrame.center().y() - size.height() * 0.5 - 40;
  // In a frame from 0 to 800, a 200 high panel gets min(260, 576) = 260. This limit wins once the
  // panel is over 32 points taller than the frame: at 900 it is min(-90, -124) = -124.
  const double floor = visibleFrame.bottom() - 24 - size.height();
  return {x, std::min(raised, floor)};
}

QPointF tarnOriginKeptOnScreen(const QRectF& frame, const QRectF& visibleFrame) {
  // Right and bottom first, so that an oversized frame ends up on the left and top edges.
  const double x = std::max(visibleFrame.left(), std::min(frame.left(), visibleFrame.right() - frame.width()));
  const double y = std::max(visibleFrame.top(), std::min(frame.top(), visibleFrame.bottom() - frame.height()));
  return {x, y};
}

QPointF tarnPopoverOrigin(const QRectF& anchor, QSizeF size, const QRectF& visibleFrame, double gap) {
  const double x = anchor.center().x() - size.width() * 0.5;
  const double below = anchor.bottom() + gap;
  const double above = anchor.top() - gap - size.height();
  const bool fitsBelow = below + size.height() <= visibleFrame.bottom();
  const bool fitsAbove = above >= visibleFrame.top();
  // With a frame ending at 800, an anchor from 700 to 720, gap 4 and height 100, below would end
  // at 824, so the popover opens at 596. If neither side fits, it starts below and the last step
  // pushes it back.
  const double y = (!fitsBelow && fitsAbove) ? above : below;
  return tarnOriginKeptOnScreen(QRectF(QPointF(x, y), size), visibleFrame);
}

std::optional<QRectF> tarnScreenVisibleFrameAt(QPointF point) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<QRectF> frames;
  std::optional<std::size_t> mainIndex;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    // Frames keep the order of `screens`, so the index found fits both lists. Full geometry
    // decides which screen holds the point; the available part is what is returned.
    frames.emplace_back(screens[i]->geometry());
    if (screens[i] == QGuiApplication::primaryScreen()) mainIndex = std::size_t(i);
  }
  const auto index = tarnPanelScreenIndex(frames, point, mainIndex);
  if (!index) return std::nullopt;
  return QRectF(screens[qsizetype(*index)]->availableGeometry());
}

bool tarnPanelDragHasStarted(QPointF start, QPointF pointer) {
  return distance(start, pointer) >= tarnPanelDragThreshold;
}

bool tarnTearOffHasStarted(QPointF start, QPointF pointer) {
  return distance(start, pointer) >= tarnTearOffDragThreshold;
}

bool tarnTearOffIsOutside(const QRectF& hostWindowFrame, QPointF pointer) {
  const double slack = tarnTearOffWindowSlack;
  const QRectF grown = hostWindowFrame.adjusted(-slack, -slack, slack, slack);
  return !(pointer.x() >= grown.left() && pointer.x() < grown.right() && pointer.y() >= grown.top() &&
           pointer.y() < grown.bottom());
}

}  // namespace tarnkit
