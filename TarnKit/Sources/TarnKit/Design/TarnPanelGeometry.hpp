// The geometry rules of the kit's floating panels and popovers, as plain
// functions: which screen a centred panel goes to, where on it, where a popover
// opens beside its anchor, and when a pointer has moved far enough to start a
// drag or a tear-off. Coordinates are the desktop's (origin top left, y
// downwards, in points).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tarnkit {

// A panel drag starts once the pointer is this far from the mouse-down.
inline constexpr double tarnPanelDragThreshold = 4.0;
// A tear-off is judged once the pointer is this far from the mouse-down ...
inline constexpr double tarnTearOffDragThreshold = 8.0;
// ... and counts as outside when beyond the host window grown by this much.
inline constexpr double tarnTearOffWindowSlack = 4.0;

// The screen under the pointer (left and top edges inside, right and bottom
// outside), else `mainIndex`, else the first; none without screens.
std::optional<std::size_t> tarnPanelScreenIndex(const std::vector<QRectF>& screenFrames, QPointF pointer,
                                                std::optional<std::size_t> mainIndex);

// Centred 40 points above the visible frame's centre, but never with its bottom
// edge less than 24 points above the visible frame's bottom.
QPointF tarnCenteredPanelOrigin(const QRectF& visibleFrame, QSizeF size);

// `frame`'s origin moved as little as keeps it inside `visibleFrame`; a frame
// larger than the screen keeps its top left corner on it.
QPointF tarnOriginKeptOnScreen(const QRectF& frame, const QRectF& visibleFrame);

// Where a popover of `size` opens beside `anchor` on the screen whose visible
// frame is `visibleFrame`: `gap` points below the anchor and centred on it; above
// it instead when only there does it fit; then shifted sideways (and, when it
// fits neither way, up or down) as little as keeps it on the screen.
QPointF tarnPopoverOrigin(const QRectF& anchor, QSizeF size, const QRectF& visibleFrame, double gap);

// The visible frame (without panels and docks) of the screen that holds
// `point`, else of the primary screen; none without screens.
std::optional<QRectF> tarnScreenVisibleFrameAt(QPointF point);

bool tarnPanelDragHasStarted(QPointF start, QPointF pointer);
bool tarnTearOffHasStarted(QPointF start, QPointF pointer);
bool tarnTearOffIsOutside(const QRectF& hostWindowFrame, QPointF pointer);

}  // namespace tarnkit
