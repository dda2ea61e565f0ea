// Colours of the design system from a packed 0xRRGGBB integer, as the palettes,
// tokens and views write them. The top byte is ignored (it carries no alpha) and
// the opacity is passed through as given.
#pragma once

#include <QColor>

#include <cstdint>

namespace tarnkit {

QColor tarnColor(std::uint32_t hex, double opacity = 1.0);

// White at an opacity: the translucent glass tokens and overlays.
QColor tarnWhite(double opacity);
// The colour at `opacity` (its own alpha replaced): tints of an accent.
QColor tarnWithOpacity(QColor colour, double opacity);
// Black at an opacity: shadows, the toast's plate, dark text.
QColor tarnBlack(double opacity);

}  // namespace tarnkit
