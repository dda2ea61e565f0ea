/*
 * Generates the colour accessors from one macro, so a token is a name and a value in the list
 * below. Each accessor returns a reference to its own static local, which stays valid between
 * calls and can be read without depending on the order in which source files initialise.
 */
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include "TarnKit/Design/TarnColor.hpp"

namespace tarnkit {

#define TARN_TOKEN(name, value)           \
  const QColor& TarnGlassTokens::name() { \
    static const QColor color = value;    \
    return color;                         \
  }

TARN_TOKEN(surface1, tarnWhite(0.06))
TARN_TOKEN(surface2, tarnWhite(0.10))
TARN_TOKEN(surface3, tarnWhite(0.16))
TARN_TOKEN(borderSubtle, tarnWhite(0.14))
TARN_TOKEN(borderStrong, tarnWhite(0.28))
TARN_TOKEN(textPrimary, tarnWhite(0.96))
TARN_TOKEN(textSecondary, tarnWhite(0.72))
TARN_TOKEN(textMuted, tarnWhite(0.50))
TARN_TOKEN(success, tarnColor(0x3EE6A8))
TARN_TOKEN(warning, tarnColor(0xFFB84D))
TARN_TOKEN(danger, tarnColor(0xFF647C))
TARN_TOKEN(accentViolet, tarnColor(0xA98BFF))
TARN_TOKEN(accentCyan, tarnColor(0x38E8FF))

#undef TARN_TOKEN

}  // namespace tarnkit
