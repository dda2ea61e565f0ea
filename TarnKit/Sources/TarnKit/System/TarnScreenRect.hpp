// A rectangle on screen in points (origin, width, height), as the task app
// publishes where its mini panel and main window stand, and as the telemetry
// bus's dock drop test takes the dragged frame. Strict: all four keys required,
// values read as they stand; `make` keeps width and height at least 0.
#pragma once

#include "Platform/Graphics/Rect.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <string>

namespace tarnkit {

struct TarnScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Width and height at least 0 (not a number: 0); x and y unchanged.
  static TarnScreenRect make(double x, double y, double width, double height);
  // The system rectangle's four values, through the same bounds.
  static TarnScreenRect make(const platform::Rect& rect);
  // The four values as they stand, as a system rectangle.
  platform::Rect nsRect() const;

  // The same rectangle with a non-negative width and height: a negative extent
  // moves the origin by it.
  TarnScreenRect standardized() const;

  friend bool operator==(const TarnScreenRect&, const TarnScreenRect&) = default;

  static TarnScreenRect fromJSON(const platform::Json& json);
  std::string encoded() const;  // throws std::invalid_argument for a non-finite number
};

}  // namespace tarnkit
