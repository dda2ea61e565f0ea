#include "TarnKit/Design/TarnPanelGeometry.hpp"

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
    if (pointer.x() >= frame.left() && pointer.x() < frame.right() && pointer.y() >= frame.top() &&
        pointer.y() < frame.bottom()) {
      return i;
    }
  }
  if (mainIndex && *mainIndex < screenFrames.size()) return mainIndex;
  if (!screenFrames.empty()) return 0;
  return std::nullopt;
}

QPointF tarnCenteredPanelOrigin(const QRectF& visibleFrame, QSizeF size) {
  const double x = visibleFrame.center().x() - size.width() * 0.5;
  // With y growing downwards "above" means smaller: the top edge is the lesser of
  // the raised centre position and the one that keeps 24 points below the panel.
  const double raised = visibleFrame.center().y() - size.height() * 0.5 - 40;
  const double floor = visibleFrame.bottom() - 24 - size.height();
  return {x, std::min(raised, floor)};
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
