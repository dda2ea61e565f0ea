/*
 * Builds, normalizes and converts screen rectangles. Negative extents are treated in two ways:
 * make cuts them to 0, while standardized keeps the covered area by moving the origin. Decoding
 * does neither.
 */
#include "TarnKit/System/TarnScreenRect.hpp"

#include "TarnKit/System/TarnLiveRecord.hpp"

namespace tarnkit {

TarnScreenRect TarnScreenRect::make(double x, double y, double width, double height) {
  return TarnScreenRect{x, y, atLeastZero(width), atLeastZero(height)};
}

// Delegates to the overload above so that both share one set of bounds.
TarnScreenRect TarnScreenRect::make(const platform::Rect& rect) {
  return make(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

platform::Rect TarnScreenRect::nsRect() const { return {.origin = {x, y}, .size = {width, height}}; }

TarnScreenRect TarnScreenRect::standardized() const {
  TarnScreenRect r = *this;
  if (r.width < 0) {
    // The origin moves while the width is still negative: x 100 with width -30 becomes x 70 with
    // width 30.
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

TarnScreenRect TarnScreenRect::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnScreenRect{
      .x = r.required<double>("x"),
      .y = r.required<double>("y"),
      .width = r.required<double>("width"),
      .height = r.required<double>("height"),
  };
}

std::string TarnScreenRect::encoded() const {
  return TarnJsonObjectWriter().add("x", x).add("y", y).add("width", width).add("height", height).finish();
}

}  // namespace tarnkit
