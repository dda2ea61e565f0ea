// Finds how far one image's content is shifted in another by phase correlation:
// both grey images, less their mean and under a Hann window, are transformed
// (fftw), their normalised cross-power spectrum transformed back, and the peak
// located to a fraction of a pixel. Images of different sizes are compared on
// the larger size, padded. Used by the standard vision backend; safe to call
// from several threads at once.
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnVisionBackend.hpp"

#include <optional>

namespace tarnkit {

class TarnImageRegistration {
 public:
  TarnImageRegistration() = delete;

  // Nothing when either image is blank (one flat colour): there is nothing to
  // align. Throws TarnVisionError (RequestFailed) for an empty image.
  static std::optional<TarnImageOffset> translation(const TarnBitmapImage& source, const TarnBitmapImage& target);
};

}  // namespace tarnkit
