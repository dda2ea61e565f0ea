// The text read from an image: one TarnOCRLine per recognised line, in the order
// the recogniser returned them (reading order), and the lines joined as
// `fullText`. Boxes are normalised to the image (0 to 1) with the origin at the
// lower left. Plain values.
#pragma once

#include <string>
#include <vector>

namespace tarnkit {

struct TarnRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const TarnRect&, const TarnRect&) = default;
};

struct TarnOCRLine {
  std::string text;
  TarnRect boundingBox;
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
