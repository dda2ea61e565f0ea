/*
 * Turns a button's state into the full set of values it is painted with. The primary look blends
 * fill and scale along a press amount, the glass look switches on two flags, and the prominent
 * look is worked out once and stored in a plain style, so a changed tint or enabled state needs a
 * new style.
 */
#include "TarnKit/Design/TarnButtonStyles.hpp"

#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include <algorithm>

namespace tarnkit {

TarnButtonLook TarnPrimaryButtonStyle::look(qreal pressedAmount) const {
  const qreal t = std::clamp<qreal>(pressedAmount, 0, 1);
  // Halfway through a press, t = 0.5 gives a fill opacity of 0.89 and a scale of 0.99.
  return {
      .font = tarnSystemFont(13, QFont::DemiBold),
      .foreground = tarnBlack(0.9),
      .horizontalPadding = 14,
      .verticalPadding = 7,
      .background = TarnShapeStyle::roundedRectangle(9, tarnWhite(0.96 + (0.82 - 0.96) * t)),
      .opacity = 1,
      .scale = 1 + (0.98 - 1) * t,
  };
}

TarnButtonLook TarnGlassButtonStyle::look(bool pressed) const {
  return {
      .font = tarnSystemFont(12.5, QFont::Medium),
      .foreground = TarnGlassTokens::textPrimary(),
      .horizontalPadding = 11,
      .verticalPadding = 6,
      .background = TarnShapeStyle::roundedRectangle(
          8, isActive ? TarnGlassTokens::surface3() : TarnGlassTokens::surface2(),
          isActive ? TarnGlassTokens::borderStrong() : TarnGlassTokens::borderSubtle()),
      .opacity = pressed ? 0.78 : 1,
      .scale = 1,
  };
}

TarnPlainButtonStyle tarnProminentButtonStyle(const TarnProminentButtonOptions& options) {
  QColor plate = options.tint;
  // Replaces the tint's own alpha instead of multiplying it.
  if (!options.enabled) plate.setAlphaF(0.45f);
  return {.fixedLook = {.font = tarnSystemFont(13),
                        .foreground = options.enabled ? QColor(Qt::white) : tarnWhite(0.72),
                        .horizontalPadding = options.horizontalPadding,
                        .verticalPadding = options.verticalPadding,
                        .background = TarnShapeStyle::roundedRectangle(6, plate)}};
}

}  // namespace tarnkit
