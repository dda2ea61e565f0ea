// A rectangle as the desktop hands screen geometry around: an origin and a size
// in points, origin at the lower left of the main screen. The kit converts its
// own screen records to and from it (TarnScreenRect).
#pragma once

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
