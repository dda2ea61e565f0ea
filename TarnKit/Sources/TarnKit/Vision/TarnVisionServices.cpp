/*
 * Runs image requests on the given backend and reduces each answer to one value. Text recognition
 * builds a request per attempt and retries with other settings when an attempt throws; the other
 * two operations make a single backend call and take the first element. An empty list is an error
 * for the feature print but a zero offset for registration.
 */
#include "TarnKit/Vision/TarnVisionServices.hpp"

#include "TarnKit/Vision/TarnVisionError.hpp"

#include <array>
#include <exception>

namespace tarnkit {

namespace {

TarnOCRResult recognitionAttempt(const TarnBitmapImage& image, const std::vector<std::string>& languages,
                                 TarnTextRecognitionLevel level, bool cpuOnly, TarnVisionBackend& backend) {
  const TarnTextRecognitionRequest request{
      .recognitionLevel = level,
      .usesLanguageCorrection = true,
      .automaticallyDetectsLanguage = true,
      .recognitionLanguages = languages,
      .usesCPUOnly = cpuOnly,
  };
  TarnOCRResult result;
  for (TarnTextObservation& observation : backend.performTextRecognition(image, request)) {
    // A line without candidates has no text to offer; front() on its empty list would be
    // undefined.
    if (observation.topCandidates.empty()) continue;
    TarnRecognizedText& best = observation.topCandidates.front();
    result.lines.push_back({std::move(best.string), observation.boundingBox, best.confidence});
  }
  return result;
}

}  // namespace

TarnOCRResult TarnVisionServices::recognizeText(const TarnBitmapImage& image, const std::vector<std::string>& languages,
                                                bool accurate, TarnVisionBackend& backend) {
  struct Attempt {
    TarnTextRecognitionLevel level;
    bool cpuOnly;
  };
  // Give up on the hardware before giving up on precision; the cheapest last.
  constexpr auto fast = TarnTextRecognitionLevel::fast;
  const auto chosen = accurate ? TarnTextRecognitionLevel::accurate : fast;
  // With accurate false this gives fast, then fast on the CPU twice.
  const std::array<Attempt, 3> attempts{{{chosen, false}, {chosen, true}, {fast, true}}};
  // Stops one short of the end, because the last attempt must run outside the try.
  for (std::size_t i = 0; i + 1 < attempts.size(); ++i) {
    try {
      return recognitionAttempt(image, languages, attempts[i].level, attempts[i].cpuOnly, backend);
    } catch (const std::exception&) {
      // Dropped: only the last attempt's error is reported.
    }
  }
  // No handler here, so this attempt's exception reaches the caller unchanged.
  return recognitionAttempt(image, languages, attempts.back().level, attempts.back().cpuOnly, backend);
}

TarnFeaturePrint TarnVisionServices::featurePrint(const TarnBitmapImage& image, TarnVisionBackend& backend) {
  std::vector<TarnFeaturePrint> prints = backend.performFeaturePrint(image);
  if (prints.empty()) throw TarnVisionError(TarnVisionError::FeaturePrintUnavailable{});
  return std::move(prints.front());
}

TarnImageOffset TarnVisionServices::translationalOffset(const TarnBitmapImage& source, const TarnBitmapImage& target,
                                                        TarnVisionBackend& backend) {
  const std::vector<TarnImageOffset> alignments = backend.performTranslationalRegistration(source, target);
  return alignments.empty() ? TarnImageOffset{} : alignments.front();
}

}  // namespace tarnkit
