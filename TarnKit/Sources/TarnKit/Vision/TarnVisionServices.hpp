// Image analysis for the suite's apps: text recognition with a fallback chain,
// an image feature print for comparing images, and the translational offset
// between two images. Static operations that block the calling thread until the
// analysis is done and hold no state of their own; by default they run on
// TarnVisionBackend::standard(), tests pass their own backend.
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnFeaturePrint.hpp"
#include "TarnKit/Vision/TarnOCRResult.hpp"
#include "TarnKit/Vision/TarnVisionBackend.hpp"

#include <string>
#include <vector>

namespace tarnkit {

class TarnVisionServices {
 public:
  TarnVisionServices() = delete;

  // Tries the chosen level, then the chosen level on the CPU only, then the fast
  // level on the CPU only, and returns the first attempt that runs (no lines is
  // a result). When all three fail, the last one's TarnVisionError is raised.
  static TarnOCRResult recognizeText(const TarnBitmapImage& image, const std::vector<std::string>& languages,
                                     bool accurate, TarnVisionBackend& backend = TarnVisionBackend::standard());

  // Throws TarnVisionError code 1 when no print comes back (an empty image).
  static TarnFeaturePrint featurePrint(const TarnBitmapImage& image,
                                       TarnVisionBackend& backend = TarnVisionBackend::standard());

  // (0, 0) when the images have nothing to register (a blank image); throws
  // when the request cannot run (an empty image).
  static TarnImageOffset translationalOffset(const TarnBitmapImage& source, const TarnBitmapImage& target,
                                             TarnVisionBackend& backend = TarnVisionBackend::standard());
};

}  // namespace tarnkit
