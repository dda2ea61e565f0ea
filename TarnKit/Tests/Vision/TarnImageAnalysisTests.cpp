// The standard backend's own image analysis: feature prints that tell
// near-duplicates from unrelated images, and the offset between two views of a
// scene by phase correlation.
#include "TarnKit/Vision/TarnVisionServices.hpp"

#include "../KitTestSupport.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"
#include "TestSupport/SyntheticImage.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <string>

using namespace tarnkit;

namespace {

using tarnkit::kittest::kFixtures;

TarnBitmapImage texture(int width, int height, unsigned seed, double originX = 0, double originY = 0) {
  return TarnBitmapImage(width, height, testsupport::syntheticTextureRGBA(width, height, seed, originX, originY));
}

TarnBitmapImage filled(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, grey);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return TarnBitmapImage(width, height, std::move(rgba));
}

// The same picture a little brighter and with some sensor noise.
TarnBitmapImage retouched(const TarnBitmapImage& image) {
  std::vector<std::uint8_t> rgba = image.rgba();
  std::mt19937 random(7);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    const int value = rgba[i] + 10 + int(random() % 13) - 6;
    rgba[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
  }
  return TarnBitmapImage(image.width(), image.height(), std::move(rgba));
}

// Every second pixel in each direction.
TarnBitmapImage halved(const TarnBitmapImage& image) {
  const std::uint32_t width = image.width() / 2, height = image.height() / 2;
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = &image.rgba()[(std::size_t(2 * y) * image.width() + 2 * x) * 4];
      rgba.insert(rgba.end(), p, p + 4);
    }
  return TarnBitmapImage(width, height, std::move(rgba));
}

float distance(const TarnBitmapImage& a, const TarnBitmapImage& b) {
  return TarnVisionServices::featurePrint(a).distance(TarnVisionServices::featurePrint(b));
}

}  // namespace

TEST(TarnFeaturePrintTest, NearDuplicatesAreCloserThanUnrelatedImages) {
  const TarnBitmapImage scene = texture(320, 240, 1);
  const TarnBitmapImage text = TarnBitmapImage::read(kFixtures / "vision-text.png");
  EXPECT_EQ(distance(scene, scene), 0.0f);

  struct Case {
    std::string name;
    const TarnBitmapImage& original;
    TarnBitmapImage nearCopy;
    TarnBitmapImage unrelated;
  } const cases[] = {
      {"retouched scene", scene, retouched(scene), texture(320, 240, 2)},
      {"scene at half size", scene, halved(scene), texture(320, 240, 3)},
      {"retouched text", text, retouched(text), scene},
      {"text at half size", text, halved(text), filled(760, 170, 255)},
  };
  for (const auto& c : cases) {
    const float nearDistance = distance(c.original, c.nearCopy);
    const float farDistance = distance(c.original, c.unrelated);
    EXPECT_LT(nearDistance * 2, farDistance) << c.name << ": " << nearDistance << " vs " << farDistance;
  }
}

TEST(TarnFeaturePrintTest, IsAUnitVectorAndComparesOnlyWithItsKind) {
  const TarnFeaturePrint print = TarnVisionServices::featurePrint(texture(64, 48, 4));
  double squares = 0;
  for (float value : print.data) squares += double(value) * value;
  EXPECT_NEAR(squares, 1.0, 1e-5);
  EXPECT_NEAR(TarnVisionServices::featurePrint(filled(5, 3, 90)).distance(print), 1.0, 1.0);  // defined for flat images

  TarnFeaturePrint other = print;
  other.revision += 1;
  EXPECT_THROW(print.distance(other), TarnVisionError);
  other = print;
  other.data.pop_back();
  EXPECT_THROW(print.distance(other), TarnVisionError);
}

TEST(TarnFeaturePrintTest, AnEmptyImageHasNoPrint) {
  try {
    TarnVisionServices::featurePrint(TarnBitmapImage());
    FAIL() << "no error raised";
  } catch (const TarnVisionError& error) {
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(TarnLanguage::en), "Could not compute image feature print.");
  }
}

TEST(TarnImageRegistrationTest, FindsTheShiftWithinAFractionOfAPixel) {
  const struct { double dx, dy; } shifts[] = {{0, 0}, {5, -3}, {-12, 7}, {31, 24}, {2.5, -1.25}, {-0.4, 0.7}};
  for (const auto& shift : shifts) {
    // Content at (x, y) in the source, y upwards, is at (x + dx, y + dy) in the
    // target: the target's window onto the scene lies dx to the left, and since
    // rows run downwards, dy rows further down.
    const TarnBitmapImage source = texture(256, 192, 5, 100, 100);
    const TarnBitmapImage target = texture(256, 192, 5, 100 - shift.dx, 100 + shift.dy);
    const TarnImageOffset offset = TarnVisionServices::translationalOffset(source, target);
    EXPECT_NEAR(offset.dx, shift.dx, 0.25) << shift.dx << ", " << shift.dy;
    EXPECT_NEAR(offset.dy, shift.dy, 0.25) << shift.dx << ", " << shift.dy;
  }
}

TEST(TarnImageRegistrationTest, ComparesImagesOfDifferentSizes) {
  // The second pair is one view turned from landscape to portrait, large enough
  // that the small-image allowance does not cover it: the padded 2400×2400
  // square holds less than twice the larger view, so the pair is still compared.
  const struct {
    int sourceWidth, sourceHeight, targetWidth, targetHeight;
  } pairs[] = {{200, 150, 240, 180}, {2400, 1800, 1800, 2400}};
  for (const auto& pair : pairs) {
    const TarnBitmapImage source = texture(pair.sourceWidth, pair.sourceHeight, 6, 50, 50);
    const TarnBitmapImage target = texture(pair.targetWidth, pair.targetHeight, 6, 50 - 9, 50 + 4);
    const TarnImageOffset offset = TarnVisionServices::translationalOffset(source, target);
    EXPECT_NEAR(offset.dx, 9, 0.5) << pair.targetWidth << "×" << pair.targetHeight;
    EXPECT_NEAR(offset.dy, 4, 0.5) << pair.targetWidth << "×" << pair.targetHeight;
  }
}

TEST(TarnImageRegistrationTest, ABlankImageGivesNoOffsetAndAnEmptyOneAnError) {
  const TarnBitmapImage scene = texture(128, 96, 8);
  EXPECT_EQ(TarnVisionServices::translationalOffset(filled(128, 96, 200), scene), (TarnImageOffset{0, 0}));
  EXPECT_EQ(TarnVisionServices::translationalOffset(scene, filled(64, 64, 0)), (TarnImageOffset{0, 0}));
  EXPECT_THROW(TarnVisionServices::translationalOffset(TarnBitmapImage(), scene), TarnVisionError);
}

// Runs `work` in a child process whose address space may grow by at most
// `headroom` bytes; its exit status, or -1 when it died (an allocation it could
// not make ends it with std::bad_alloc).
int exitStatusWithinMemory(std::uint64_t headroom, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::uint64_t inUse = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmSize:")) inUse = std::stoull(line.substr(7)) * 1024;
    const rlimit limit{.rlim_cur = inUse + headroom, .rlim_max = inUse + headroom};
    ::setrlimit(RLIMIT_AS, &limit);
    int code = 3;
    try {
      code = work();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TarnImageRegistrationTest, APairOfVeryDifferentShapesIsRefusedWithinTheMemoryItHolds) {
  // Padded to 8192 × 8192, the grids alone would take over 500 MB.
  const TarnBitmapImage wide = texture(8192, 512, 9);
  const TarnBitmapImage tall = texture(512, 8192, 9);
  const int status = exitStatusWithinMemory(std::uint64_t{128} << 20, [&] {
    try {
      TarnVisionServices::translationalOffset(wide, tall);
      return 1;
    } catch (const TarnVisionError& error) {
      return error.localizedDescription(TarnLanguage::en).find("differ too much in shape") != std::string::npos ? 0 : 2;
    }
  });
  EXPECT_EQ(status, 0);
}
