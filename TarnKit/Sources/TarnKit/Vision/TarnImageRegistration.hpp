// Finds how far one image's content is shifted in another by phase correlation:
// both grey images, less their mean and under a Hann window, are transformed
// (fftw), their normalised cross-power spectrum transformed back, and the peak
// located to a fraction of a pixel. Images of different sizes are compared on
// the larger size, padded. Used by the standard vision backend; safe to call
// from several threads at once.
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnVisionBackend.hpp"

#include <cstdint>
#include <optional>

namespace tarnkit {

class TarnImageRegistration {
 public:
  TarnImageRegistration() = delete;

  // What the padded grids of a pair may hold: at most maximumPaddingGrowth times
  // the pixels of the larger image, or paddingFloorCells for small images.
  // Images of very different shapes (8192×512 against 512×8192) would pad to
  // far more than both hold; such a pair is refused. With the decoder's own
  // limit (TarnBitmapImage::maximumPixelCount) the two grids never take more
  // than 2 × 2 × 2^26 floats (2 GiB), and no more than 16 bytes for each pixel
  // of the larger image.
  static constexpr std::uint64_t maximumPaddingGrowth = 2;
  static constexpr std::uint64_t paddingFloorCells = std::uint64_t{1} << 22;

  // Nothing when either image is blank (one flat colour): there is nothing to
  // align. Throws TarnVisionError (RequestFailed) for an empty image and for a
  // pair whose padded grids would pass the limit above.
  static std::optional<TarnImageOffset> translation(const TarnBitmapImage& source, const TarnBitmapImage& target);
};

}  // namespace tarnkit
