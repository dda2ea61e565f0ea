// The geometry rules of the kit's floating panels, as plain functions: which
// screen a centred panel goes to, where on it, and when a pointer has moved far
// enough to start a drag or a tear-off. Coordinates are the desktop's (origin
// top left, y downwards, in points).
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

bool tarnPanelDragHasStarted(QPointF start, QPointF pointer);
bool tarnTearOffHasStarted(QPointF start, QPointF pointer);
bool tarnTearOffIsOutside(const QRectF& hostWindowFrame, QPointF pointer);

}  // namespace tarnkit
