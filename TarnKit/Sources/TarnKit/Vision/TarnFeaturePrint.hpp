// A compact description of what an image looks like, for telling near-duplicates
// from unrelated images: the low frequencies of the grey image's cosine transform
// (its layout, indifferent to brightness and scale) and a coarse colour
// histogram, together one unit-length vector. Two prints of one revision compare
// by Euclidean distance: 0 for the same image, up to 2. Made by
// `TarnFeaturePrint::compute` (the standard backend of TarnVisionServices).
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"

#include <optional>
#include <vector>

namespace tarnkit {

struct TarnFeaturePrint {
  static constexpr int currentRevision = 1;

  int revision = currentRevision;
  std::vector<float> data;

  // Nothing for an empty image.
  static std::optional<TarnFeaturePrint> compute(const TarnBitmapImage& image);

  // Throws TarnVisionError (RequestFailed) for prints of different revisions or
  // lengths, which cannot be compared.
  float distance(const TarnFeaturePrint& other) const;

  friend bool operator==(const TarnFeaturePrint&, const TarnFeaturePrint&) = default;
};

}  // namespace tarnkit
