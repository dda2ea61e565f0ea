// The two button looks of the glass design, as plain values: what a button draws
// (font, colours, padding, background shape, opacity and scale) for its pressed
// state. TarnButton paints a look; tests read the looks directly.
//
// - TarnPrimaryButtonStyle: the light pill of the main action. Pressing dims the
//   fill from 0.96 to 0.82 white and shrinks it to 98 %, eased out over 0.12 s.
// - TarnGlassButtonStyle: the translucent glass pill; `isActive` marks the chosen
//   item of a group. Pressing shows it at 78 % opacity at once.
#pragma once

#include "TarnKit/Design/TarnGlassPainting.hpp"

#include <QColor>
#include <QFont>

#include <variant>

namespace tarnkit {

struct TarnButtonLook {
  QFont font{};
  QColor foreground{};
  qreal horizontalPadding = 0;
  qreal verticalPadding = 0;
  TarnShapeStyle background{};  // also the hit area
  qreal opacity = 1;
  qreal scale = 1;
};

struct TarnPrimaryButtonStyle {
  static constexpr int pressAnimationMilliseconds = 120;
  // `pressedAmount` runs from 0 (released) to 1 (pressed) along the animation.
  TarnButtonLook look(qreal pressedAmount) const;
};

struct TarnGlassButtonStyle {
  bool isActive = false;
  TarnButtonLook look(bool pressed) const;
};

// A button whose label draws its own chrome keeps one look in every state.
struct TarnPlainButtonStyle {
  TarnButtonLook fixedLook;
  TarnButtonLook look(bool) const { return fixedLook; }
};

// The platform's bordered-prominent button: white text on a rounded plate of
// the tint (a palette's accent), dimmed while the button is disabled.
struct TarnProminentButtonOptions {
  QColor tint{};
  bool enabled = true;
  qreal horizontalPadding = 10;
  qreal verticalPadding = 4;
};
TarnPlainButtonStyle tarnProminentButtonStyle(const TarnProminentButtonOptions& options);

using TarnButtonStyle = std::variant<TarnPrimaryButtonStyle, TarnGlassButtonStyle, TarnPlainButtonStyle>;

}  // namespace tarnkit
