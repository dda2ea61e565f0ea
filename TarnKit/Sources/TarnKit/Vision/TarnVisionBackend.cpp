/*
 * Adapts the three image analysers to the backend interface. Text requests go straight through,
 * while an optional feature print or offset becomes a list of zero or one element, so an absent
 * result reaches the caller as an empty list, not an error.
 */
#include "TarnKit/Vision/TarnVisionBackend.hpp"

#include "TarnKit/Vision/TarnImageRegistration.hpp"
#include "TarnKit/Vision/TarnTextRecognizer.hpp"

namespace tarnkit {

namespace {

// Everything runs on the CPU here, so a CPU-only request is served like any other.
class StandardVisionBackend final : public TarnVisionBackend {
 public:
  std::vector<TarnTextObservation> performTextRecognition(const TarnBitmapImage& image,
                                                          const TarnTextRecognitionRequest& request) override {
    return TarnTextRecognizer::recognize(image, request);
  }

  std::vector<TarnFeaturePrint> performFeaturePrint(const TarnBitmapImage& image) override {
    std::vector<TarnFeaturePrint> prints;
    if (auto print = TarnFeaturePrint::compute(image)) prints.push_back(std::move(*print));
    return prints;
  }

  std::vector<TarnImageOffset> performTranslationalRegistration(const TarnBitmapImage& source,
                                                                const TarnBitmapImage& target) override {
    std::vector<TarnImageOffset> alignments;
    if (auto offset = TarnImageRegistration::translation(source, target)) alignments.push_back(*offset);
    return alignments;
  }
};

}  // namespace

// C++ initialises a local static once even when threads race to the first call; the object has no
// fields, so callers share no state through it.
TarnVisionBackend& TarnVisionBackend::standard() {
  static StandardVisionBackend backend;
  return backend;
}

}  // namespace tarnkit
