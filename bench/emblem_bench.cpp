// Emblem images at 64 pixels (a 32-point emblem view on any screen): a cache
// miss renders the vector drawing into a fresh bitmap; a hit is a locked map
// lookup. The miss is timed by emptying the cache before each render.
#include "TarnKit/Design/Emblems/TarnEmblemRenderer.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

namespace {

using tarnkit::TarnAppIdentity;
using tarnkit::TarnEmblemRenderer;

void EmblemImageCacheMiss64(benchmark::State& state) {
  const auto& apps = TarnAppIdentity::allCases();
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TarnEmblemRenderer::cache().removeAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(TarnEmblemRenderer::image(apps[i++ % apps.size()], 32, 2, false));
  }
}
BENCHMARK(EmblemImageCacheMiss64);

void EmblemImageCacheHit64(benchmark::State& state) {
  TarnEmblemRenderer::cache().removeAll();
  TarnEmblemRenderer::image(TarnAppIdentity::tarnDesk, 32, 2, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TarnEmblemRenderer::image(TarnAppIdentity::tarnDesk, 32, 2, false));
  }
}
BENCHMARK(EmblemImageCacheHit64);

void EmblemPngData64(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TarnEmblemRenderer::pngData(TarnAppIdentity::tarnMind, 64));
}
BENCHMARK(EmblemPngData64);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
