// The rules of the services, driven through a scripted backend: the order of the
// recognition attempts and which error escapes, how observations become lines,
// and what a missing feature print or registration result gives.
#include "TarnKit/Vision/TarnVisionServices.hpp"

#include "TarnKit/Vision/TarnVisionError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tarnkit;

namespace {

using Level = TarnTextRecognitionLevel;

// Answers each text request with the next scripted outcome and records the requests.
class ScriptedBackend : public TarnVisionBackend {
 public:
  using Outcome = std::function<std::vector<TarnTextObservation>()>;
  // One outcome for each expected request, used in order; a test may list more than it expects to
  // be used.
  std::vector<Outcome> outcomes;
  // Also the position in the script: its size tells which outcome comes next.
  std::vector<TarnTextRecognitionRequest> requests;
  // Returned as it stands for every request; left empty, it plays a backend that ran but found
  // nothing. The same holds for `alignments`.
  std::vector<TarnFeaturePrint> prints;
  std::vector<TarnImageOffset> alignments;

  std::vector<TarnTextObservation> performTextRecognition(const TarnBitmapImage&,
                                                          const TarnTextRecognitionRequest& request) override {
    // Recorded before the outcome runs, so that an attempt that throws is counted too. Otherwise
    // the retry would get the same outcome again and the failed attempt would be missing from the
    // list.
    requests.push_back(request);
    // The first request has made the size 1 and takes outcome 0. A request beyond the script makes
    // at() throw std::out_of_range instead of reading past the end.
    return outcomes.at(requests.size() - 1)();
  }
  std::vector<TarnFeaturePrint> performFeaturePrint(const TarnBitmapImage&) override { return prints; }
  std::vector<TarnImageOffset> performTranslationalRegistration(const TarnBitmapImage&,
                                                                const TarnBitmapImage&) override {
    return alignments;
  }
};

ScriptedBackend::Outcome failing(std::string detail) {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not convert to Outcome. The detail is captured by value, since the lambda runs after this
  // function has returned.
  return [detail]() -> std::vector<TarnTextObservation> { throw TarnVisionError::requestFailed(detail); };
}
ScriptedBackend::Outcome answering(std::vector<TarnTextObservation> observations) {
  // Returns a copy and keeps its own, so the outcome gives the same answer however often it is
  // called.
  return [observations] { return observations; };
}

// An observation with a single candidate; the default box serves tests that do not look at the
// position.
TarnTextObservation line(std::string text, float confidence, TarnScreenRect box = {0.1, 0.5, 0.8, 0.1}) {
  return {.boundingBox = box, .topCandidates = {{std::move(text), confidence}}};
}

// The two request settings that change from one attempt to the next. The defaulted comparison lets
// whole sequences be checked with one EXPECT_EQ.
struct Attempt {
  Level level;
  bool cpuOnly;
  friend bool operator==(const Attempt&, const Attempt&) = default;
};

std::vector<Attempt> attemptsOf(const ScriptedBackend& backend) {
  std::vector<Attempt> attempts;
  for (const auto& request : backend.requests) attempts.push_back({request.recognitionLevel, request.usesCPUOnly});
  return attempts;
}

// The scripted backend ignores the pixels, so the smallest image that is not empty will do.
const TarnBitmapImage kImage(1, 1, {255, 255, 255, 255});

}  // namespace

TEST(TarnVisionServicesTest, TriesTheChosenLevelThenTheCPUThenTheFastLevelAndRaisesOnlyTheLastError) {
  // Starting from the fast level, the last two attempts are the same request. The repeat is
  // expected: three attempts are made at either level.
  struct Case {
    bool accurate;
    std::vector<Attempt> attempts;
  } const cases[] = {
      {true, {{Level::accurate, false}, {Level::accurate, true}, {Level::fast, true}}},
      {false, {{Level::fast, false}, {Level::fast, true}, {Level::fast, true}}},
  };
  for (const auto& c : cases) {
    ScriptedBackend backend;
    // Three different details, so that the error that escapes shows which attempt it came from.
    backend.outcomes = {failing("first"), failing("second"), failing("third")};
    try {
      TarnVisionServices::recognizeText(kImage, {"tr", "en-US"}, c.accurate, backend);
      ADD_FAILURE() << "no error raised";
    } catch (const TarnVisionError& error) {
      EXPECT_EQ(error, TarnVisionError::requestFailed("third"));
    }
    EXPECT_EQ(attemptsOf(backend), c.attempts) << "accurate " << c.accurate;
    for (const auto& request : backend.requests) {
      // What the caller asked for must survive the fallback: languages keep their order, and
      // correction and detection stay on in every attempt.
      EXPECT_EQ(request.recognitionLanguages, (std::vector<std::string>{"tr", "en-US"}));
      EXPECT_TRUE(request.usesLanguageCorrection);
      EXPECT_TRUE(request.automaticallyDetectsLanguage);
    }
  }
}

TEST(TarnVisionServicesTest, ReturnsTheFirstAttemptThatRuns) {
  ScriptedBackend backend;
  // An exception that is not a TarnVisionError must lead to the next attempt as well.
  backend.outcomes = {[]() -> std::vector<TarnTextObservation> { throw std::runtime_error("device lost"); },
                      answering({line("second", 0.9f)}), failing("never asked")};
  const TarnOCRResult result = TarnVisionServices::recognizeText(kImage, {}, true, backend);
  EXPECT_EQ(result.fullText(), "second");
  // Two requests, not three: once an attempt answers, the fast level is not tried.
  EXPECT_EQ(attemptsOf(backend), (std::vector<Attempt>{{Level::accurate, false}, {Level::accurate, true}}));
}

TEST(TarnVisionServicesTest, AnEmptyAnswerIsAResultWithoutRetry) {
  ScriptedBackend backend;
  // Finding no text counts as success. The failures behind it would surface as an error if an
  // empty answer were retried to the end.
  backend.outcomes = {answering({}), failing("never asked"), failing("never asked")};
  const TarnOCRResult result = TarnVisionServices::recognizeText(kImage, {"en"}, true, backend);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.fullText(), "");
  EXPECT_EQ(backend.requests.size(), 1u);
}

TEST(TarnVisionServicesTest, KeepsEachObservationsTopCandidateAndSkipsThoseWithout) {
  ScriptedBackend backend;
  TarnTextObservation twoCandidates = line("best", 0.75f, {0.25, 0.5, 0.5, 0.125});
  // Added behind the better candidate: the first in the list is the one to be kept.
  twoCandidates.topCandidates.push_back({"runner-up", 0.5f});
  // An observation without candidates must be dropped, not turned into an empty line, which would
  // show as a blank line in fullText().
  const TarnTextObservation noCandidate{.boundingBox = {0, 0, 1, 1}, .topCandidates = {}};
  backend.outcomes = {answering({line("one", 0.9f), noCandidate, twoCandidates, line("three", 0.4f)})};

  const TarnOCRResult result = TarnVisionServices::recognizeText(kImage, {"en"}, false, backend);
  ASSERT_EQ(result.lines.size(), 3u);
  // Index 1 holds the third observation, because the one without candidates leaves no gap. Text,
  // box and confidence must all come from the same observation.
  EXPECT_EQ(result.lines[1], (TarnOCRLine{"best", {0.25, 0.5, 0.5, 0.125}, 0.75f}));
  EXPECT_EQ(result.fullText(), "one\nbest\nthree");
}

TEST(TarnVisionServicesTest, NoFeaturePrintIsTheCodeOneError) {
  ScriptedBackend backend;
  try {
    // `prints` is still empty here, so the backend succeeds without a result and the service has
    // to raise the error itself.
    TarnVisionServices::featurePrint(kImage, backend);
    FAIL() << "no error raised";
  } catch (const TarnVisionError& error) {
    EXPECT_EQ(TarnVisionError::domain, "TarnVisionServices");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(TarnLanguage::en), "Could not compute image feature print.");
    EXPECT_EQ(error.localizedDescription(TarnLanguage::tr), "Görüntü parmak izi hesaplanamadı.");
  }
  // With several prints the first is returned; the two differ in their data, so a wrong choice
  // would show.
  backend.prints = {{.revision = 1, .data = {1, 0}}, {.revision = 1, .data = {0, 1}}};
  EXPECT_EQ(TarnVisionServices::featurePrint(kImage, backend), backend.prints.front());
}

TEST(TarnVisionServicesTest, NoRegistrationResultIsAZeroOffset) {
  ScriptedBackend backend;
  // Unlike a missing feature print, a missing alignment is not an error: it reads as no shift.
  EXPECT_EQ(TarnVisionServices::translationalOffset(kImage, kImage, backend), (TarnImageOffset{0, 0}));
  // Again the first of several results counts.
  backend.alignments = {{3.5, -2}, {9, 9}};
  EXPECT_EQ(TarnVisionServices::translationalOffset(kImage, kImage, backend), (TarnImageOffset{3.5, -2}));
}

TEST(TarnVisionErrorTest, EachCaseHasItsCodeAndTexts) {
  // Width and height differ in the size case, so swapping them in a message would be noticed. The
  // detail of a failed request is inserted as given, so it stays English within the Turkish text.
  struct Case {
    TarnVisionError error;
    int code;
    std::string en, tr;
  } const cases[] = {
      {TarnVisionError(TarnVisionError::FeaturePrintUnavailable{}), 1, "Could not compute image feature print.",
       "Görüntü parmak izi hesaplanamadı."},
      {TarnVisionError(TarnVisionError::UnreadableImage{}), 2, "The image could not be read.", "Görüntü okunamadı."},
      {TarnVisionError(TarnVisionError::ImageTooLarge{30000, 20000}), 3,
       "The image is too large to read (30000×20000 pixels).",
       "Görüntü okunamayacak kadar büyük (30000×20000 piksel)."},
      {TarnVisionError::requestFailed("the image is empty"), 4, "Image analysis failed: the image is empty",
       "Görüntü analizi başarısız oldu: the image is empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::en), c.en);
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::tr), c.tr);
  }
}
