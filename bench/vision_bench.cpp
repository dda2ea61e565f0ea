// Image analysis speed: text recognition of a page (about twenty printed lines,
// language data already loaded), the offset between two 1024×1024 images, and a
// feature print of one such image.
#include "TarnKit/Vision/TarnVisionServices.hpp"
#include "TestSupport/SyntheticImage.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace {

using tarnkit::TarnBitmapImage;
using tarnkit::TarnVisionServices;

// An A4 page at 150 dpi with the two-line test image printed ten times down it.
TarnBitmapImage printedPage() {
  const auto lines = TarnBitmapImage::read(std::filesystem::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit" / "Tests" /
                                           "Fixtures" / "vision-text.png");
  constexpr std::uint32_t width = 1240, height = 1754, left = 120, top = 60;
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 255);
  for (int copy = 0; copy < 10; ++copy)
    for (std::uint32_t y = 0; y < lines.height(); ++y) {
      const auto* from = &lines.rgba()[std::size_t(y) * lines.width() * 4];
      const std::size_t row = top + copy * lines.height() + y;
      std::copy(from, from + lines.width() * 4, &rgba[(row * width + left) * 4]);
    }
  return TarnBitmapImage(width, height, std::move(rgba));
}

TarnBitmapImage texture(double originX, double originY) {
  return TarnBitmapImage(1024, 1024, testsupport::syntheticTextureRGBA(1024, 1024, 11, originX, originY));
}

void RecognizeTextOnAPage(benchmark::State& state) {
  const TarnBitmapImage page = printedPage();
  const bool accurate = state.range(0) != 0;
  std::size_t lines = TarnVisionServices::recognizeText(page, {"en", "tr"}, accurate).lines.size();  // loads the data
  for (auto _ : state) {
    lines = TarnVisionServices::recognizeText(page, {"en", "tr"}, accurate).lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(RecognizeTextOnAPage)->ArgName("accurate")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void TranslationalOffset1024(benchmark::State& state) {
  const TarnBitmapImage source = texture(0, 0), target = texture(-13.5, -7.25);
  for (auto _ : state) benchmark::DoNotOptimize(TarnVisionServices::translationalOffset(source, target));
}
BENCHMARK(TranslationalOffset1024)->Unit(benchmark::kMillisecond);

void FeaturePrint1024(benchmark::State& state) {
  const TarnBitmapImage image = texture(0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(TarnVisionServices::featurePrint(image));
}
BENCHMARK(FeaturePrint1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
