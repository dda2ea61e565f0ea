// The text read from an image: one TarnOCRLine per recognised line, in the order
// the recogniser returned them (reading order), and the lines joined as
// `fullText`. Boxes are the kit's rectangle, here normalised to the image (0 to
// 1) with the origin at the lower left. Plain values.
#pragma once

#include "TarnKit/System/TarnScreenRect.hpp"

#include <string>
#include <vector>

namespace tarnkit {

struct TarnOCRLine {
  std::string text;
  TarnScreenRect boundingBox;
  float confidence = 0;  // 0 to 1
  friend bool operator==(const TarnOCRLine&, const TarnOCRLine&) = default;
};

struct TarnOCRResult {
  std::vector<TarnOCRLine> lines;

  // The lines' texts with a line feed between them; none at the end.
  std::string fullText() const;

  friend bool operator==(const TarnOCRResult&, const TarnOCRResult&) = default;
};

}  // namespace tarnkit
