/*
 * Derives an emblem's paints from the two colours of its tone by swapping in a new alpha, and
 * turns a cut-out request into an erasure or a pale colour according to the tone's mode.
 */
#include "TarnKit/Design/Emblems/TarnEmblemTone.hpp"

#include <algorithm>

namespace tarnkit {
namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

}  // namespace

// The local static is initialised once even when several threads come first together, and the
// reference stays valid until program exit.
const TarnEmblemTone& TarnEmblemTone::whiteGlass() {
  static const TarnEmblemTone tone(QColor::fromRgbF(1, 1, 1, 0.98f), QColor::fromRgbF(1, 1, 1, 0.72f),
                                   /*isWhiteGlass=*/true);
  return tone;
}

TarnFlatPaint TarnEmblemTone::primaryAlpha(qreal alpha) const {
  return TarnFlatPaint::color(withAlpha(primaryColor_, alpha));
}

TarnFlatPaint TarnEmblemTone::accentAlpha(qreal alpha) const {
  return TarnFlatPaint::color(withAlpha(accentColor_, alpha));
}

TarnFlatPaint TarnEmblemTone::cutout(qreal alpha) const {
  if (!isWhiteGlass_) return TarnFlatPaint::color(flatCutoutColor(alpha));
  // Examples: 0.4 becomes 0.46 and is raised to 0.55, 0.6 becomes 0.69, and 0.9 becomes 1.035 and
  // is held to 1.
  return TarnFlatPaint::cutout(std::min(std::max(alpha * 1.15, 0.55), 1.0));
}

TarnFlatPaint TarnEmblemTone::onPrimaryAccent() const { return isWhiteGlass_ ? TarnFlatPaint::cutout(0.86) : accent(); }

QColor TarnEmblemTone::flatCutoutColor(qreal alpha) {
  return QColor::fromRgbF(238 / 255.f, 241 / 255.f, 247 / 255.f, float(std::clamp(alpha, 0.0, 1.0)));
}

}  // namespace tarnkit
