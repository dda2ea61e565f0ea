// The seam between TarnVisionServices and whatever analyses images: one call per
// kind of request, each returning the request's observations (none is a valid
// answer) or throwing TarnVisionError when the request cannot run. `standard()`
// is the real one: tesseract for text, our own feature print and phase
// correlation; tests hand the services a double to drive the fallback rules.
// The standard backend is safe to call from several threads at once.
#pragma once

#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnFeaturePrint.hpp"
#include "TarnKit/Vision/TarnOCRResult.hpp"

#include <string>
#include <vector>

namespace tarnkit {

enum class TarnTextRecognitionLevel { accurate, fast };

struct TarnTextRecognitionRequest {
  TarnTextRecognitionLevel recognitionLevel = TarnTextRecognitionLevel::accurate;
  bool usesLanguageCorrection = true;
  bool automaticallyDetectsLanguage = true;
  std::vector<std::string> recognitionLanguages;  // language tags, most preferred first
  bool usesCPUOnly = false;                       // false: the backend picks the hardware
  friend bool operator==(const TarnTextRecognitionRequest&, const TarnTextRecognitionRequest&) = default;
};

struct TarnRecognizedText {
  std::string string;
  float confidence = 0;  // 0 to 1
};

// One line of text; its candidates best first, possibly none.
struct TarnTextObservation {
  TarnScreenRect boundingBox;  // normalised, origin at the lower left
  std::vector<TarnRecognizedText> topCandidates;
};

// How far the target's content lies from the source's, in pixels, x to the
// right and y upwards: what sits at (x, y) in the source sits at (x + dx, y + dy)
// in the target.
struct TarnImageOffset {
  double dx = 0;
  double dy = 0;
  friend bool operator==(const TarnImageOffset&, const TarnImageOffset&) = default;
};

class TarnVisionBackend {
 public:
  virtual ~TarnVisionBackend() = default;

  virtual std::vector<TarnTextObservation> performTextRecognition(const TarnBitmapImage& image,
                                                                  const TarnTextRecognitionRequest& request) = 0;
  virtual std::vector<TarnFeaturePrint> performFeaturePrint(const TarnBitmapImage& image) = 0;
  virtual std::vector<TarnImageOffset> performTranslationalRegistration(const TarnBitmapImage& source,
                                                                        const TarnBitmapImage& target) = 0;

  static TarnVisionBackend& standard();
};

}  // namespace tarnkit
