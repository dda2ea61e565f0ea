// Text recognition with tesseract and the installed English and Turkish data, on
// a committed image of two printed lines.
#include "TarnKit/Vision/TarnTextRecognizer.hpp"

#include "../KitTestSupport.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"
#include "TarnKit/Vision/TarnVisionServices.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace tarnkit;

namespace {

using tarnkit::kittest::kFixtures;

// In the fixture (760×170 pixels) the English line spans rows 37 to 66 and the
// Turkish one rows 106 to 136, both starting about 30 pixels from the left.
const TarnBitmapImage& printedText() {
  // Read once, at the first call, and shared from then on. Initialisation of a local static is
  // thread-safe, so the reader threads below may all make that first call together.
  static const TarnBitmapImage image = TarnBitmapImage::read(kFixtures / "vision-text.png");
  return image;
}

TarnBitmapImage blank(std::uint32_t width, std::uint32_t height) {
  // Filling every byte with 255 makes the alpha opaque as well as the colour white.
  return TarnBitmapImage(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255));
}

}  // namespace

TEST(TarnTextRecognizerTest, ReadsEnglishAndTurkishLinesWithTheirBoxes) {
  for (bool accurate : {true, false}) {
    SCOPED_TRACE(accurate ? "accurate" : "fast");
    const TarnOCRResult result = TarnVisionServices::recognizeText(printedText(), {"en-US", "tr"}, accurate);
    // Fatal, because the two lines are indexed below.
    ASSERT_EQ(result.lines.size(), 2u) << result.fullText();
    EXPECT_EQ(result.fullText(), "The quick brown fox jumps over\nPijamalı hasta yağız şoföre çabucak güvendi");

    const TarnScreenRect english = result.lines[0].boundingBox, turkish = result.lines[1].boundingBox;
    // Origin at the lower left: the upper line has the larger y.
    EXPECT_NEAR(english.y + english.height, 1 - 37 / 170.0, 0.03);
    // Boxes are fractions of the image height measured from the bottom, so row 66 of 170 becomes 1
    // - 66 / 170, about 0.61. The tolerance of 0.03 allows about five rows.
    EXPECT_NEAR(english.y, 1 - 66 / 170.0, 0.03);
    EXPECT_NEAR(turkish.y, 1 - 136 / 170.0, 0.03);
    // Horizontal fractions need no flip. Here 0.01 is about 7 pixels of 760, and the 0.02 for the
    // right edge about 15.
    EXPECT_NEAR(english.x, 30 / 760.0, 0.01);
    EXPECT_NEAR(turkish.x + turkish.width, 693 / 760.0, 0.02);
    for (const TarnOCRLine& line : result.lines) {
      EXPECT_GT(line.confidence, 0.6f);
      // The upper bound would catch a confidence left on tesseract's own scale of 0 to 100.
      EXPECT_LE(line.confidence, 1.0f);
    }
  }
}

TEST(TarnTextRecognizerTest, SeveralThreadsReadAtOnce) {
  // More threads than the engines kept for reuse, so engines are made, shared
  // out and dropped while others run; the accurate and the fast level run at
  // the same time, each with its own engines.
  const std::string expected = "The quick brown fox jumps over\nPijamalı hasta yağız şoföre çabucak güvendi";
  // Each thread writes only to its own Reader, so the texts need no lock.
  struct Reader {
    bool accurate;
    std::vector<std::string> texts;
  };
  // The threads hold references to these elements, so the vector must not grow once they have
  // started.
  std::vector<Reader> readers = {{true, {}}, {false, {}}, {true, {}}, {false, {}}};
  // The count must equal the number of threads: with a higher one they would wait at the latch for
  // good.
  std::latch start(std::ptrdiff_t(readers.size()));
  {
    // The inner scope ends by joining every jthread, so the texts are complete before the checks
    // below read them, and the latch outlives its users.
    std::vector<std::jthread> threads;
    for (Reader& reader : readers)
      threads.emplace_back([&] {
        // Holds each thread until all have arrived, so that the first recognitions overlap.
        start.arrive_and_wait();
        for (int round = 0; round < 2; ++round)
          reader.texts.push_back(
              TarnVisionServices::recognizeText(printedText(), {"tr", "en"}, reader.accurate).fullText());
      });
  }
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.accurate ? "accurate" : "fast");
    // Checks the number of rounds as well as the text: each reader must hold exactly two equal
    // results.
    EXPECT_EQ(reader.texts, std::vector<std::string>(2, expected));
  }
}

TEST(TarnTextRecognizerTest, AnImageWithoutTextHasNoLines) {
  // White pixels without text are a normal answer with no lines, unlike the image without pixels
  // in the next test, which is an error.
  const TarnOCRResult result = TarnVisionServices::recognizeText(blank(320, 200), {"en"}, true);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.fullText(), "");
}

TEST(TarnTextRecognizerTest, RefusesWhatItCannotRead) {
  // Declared before the cases because its path is handed to one of them and must exist while that
  // case runs.
  testsupport::TempDir emptyData;
  // The expected errors include their detail text: tags without data are listed as the caller
  // wrote them, in the same order and separated by commas.
  struct Case {
    std::string name;
    TarnBitmapImage image;
    std::vector<std::string> languages;
    std::optional<std::string> dataFolder;
    TarnVisionError expected;
  } const cases[] = {
      {"empty image", TarnBitmapImage(), {"en"}, std::nullopt, TarnVisionError::requestFailed("the image is empty")},
      {"languages without data",
       blank(8, 8),
       {"xx-YY", "la"},
       std::nullopt,
       TarnVisionError::requestFailed("no text recognition data is installed for xx-YY, la")},
      {"no data at all",
       blank(8, 8),
       {"en"},
       emptyData.path().string(),
       TarnVisionError::requestFailed("no text recognition data is installed for en")},
  };
  for (const auto& c : cases) {
    // Declared outside the `if` so that it lives through the recognition call; inside it, the
    // override would be destroyed before the call starts.
    std::optional<testsupport::ScopedEnv> prefix;
    if (c.dataFolder) prefix.emplace("TESSDATA_PREFIX", *c.dataFolder);
    try {
      TarnVisionServices::recognizeText(c.image, c.languages, true);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const TarnVisionError& error) {
      EXPECT_EQ(error, c.expected) << c.name << ": " << error.localizedDescription(TarnLanguage::en);
    }
  }
}

TEST(TarnTextRecognizerTest, MapsLanguageTagsToTesseractData) {
  // A region is normally dropped, so en-US and en agree, but for Chinese the script or region
  // decides: zh-TW is traditional, plain zh simplified. An underscore separates like a hyphen, the
  // old tag iw still finds Hebrew, and an unknown or empty tag gives no value.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"en-US", "eng"},     {"en", "eng"},          {"tr", "tur"},        {"tr-TR", "tur"},   {"zh-Hant", "chi_tra"},
      {"zh-TW", "chi_tra"}, {"zh-Hans", "chi_sim"}, {"zh", "chi_sim"},    {"pt", "por"},      {"nb-NO", "nor"},
      {"iw", "heb"},        {"de_DE", "deu"},       {"xx", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [tag, expected] : cases) EXPECT_EQ(TarnTextRecognizer::tesseractLanguage(tag), expected) << tag;
}
