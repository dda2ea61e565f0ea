/*
 * Converts packed integers to colours; white and black are the same conversion with fixed
 * channels.
 */
#include "TarnKit/Design/TarnColor.hpp"

namespace tarnkit {

QColor tarnColor(std::uint32_t hex, double opacity) {
  QColor color;
  // 0xFF8000 gives red 255/255 = 1, green 128/255 ≈ 0.502 and blue 0.
  color.setRgbF(float(((hex >> 16) & 0xFF) / 255.0), float(((hex >> 8) & 0xFF) / 255.0), float((hex & 0xFF) / 255.0),
                float(opacity));
  return color;
}

QColor tarnWhite(double opacity) { return tarnColor(0xFFFFFF, opacity); }
QColor tarnBlack(double opacity) { return tarnColor(0x000000, opacity); }

QColor tarnWithOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace tarnkit
