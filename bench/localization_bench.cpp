// Warm text resolution: once a language's catalog is cached, tarnText should cost
// a few map lookups for an exact entry, plus a short bucket search for a phrase
// template, and about the same for a miss that falls back to English. The
// "Large" cases use a 6000-entry pack with 300 templates; "CurrentLanguage"
// includes reading the language preference, which is never cached.
#include "Platform/Json/Json.hpp"
#include "TarnKit/Localization/TarnLocalizationStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tarnkit::TarnLanguage;

// Benchmarks run in a private home so that they neither read nor write the
// user's own preferences and packs.
struct PrivateHome {
  PrivateHome() {
    std::string templ = (fs::temp_directory_path() / "zz-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path = templ;
    setenv("HOME", path.c_str(), 1);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) setenv(v, (path / v).c_str(), 1);
  }
  ~PrivateHome() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};
PrivateHome& home() {
  static PrivateHome h;
  return h;
}

// A store whose German catalog is the 6000-entry fixture pack plus
// generated phrase templates.
tarnkit::TarnLocalizationStore& largeStore() {
  static tarnkit::TarnLocalizationStore* store = [] {
    const fs::path folder = home().path / "large-pack";
    fs::create_directories(folder);
    const fs::path source = fs::path(LZFSE_FIXTURES) / "pack-large.json";
    std::ifstream in(source);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", source.c_str());
      std::exit(1);
    }
    std::stringstream text;
    text << in.rdbuf();
    platform::Json pack = platform::parseJson(text.str());
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      pack["templates"]["Pattern " + n + " moved {0} files to {1}"] = "Muster " + n + ": {0} Dateien nach {1}";
    }
    std::ofstream(folder / "de.json") << platform::writeJson(pack);
    auto* s = new tarnkit::TarnLocalizationStore({folder});
    s->preloadIfNeeded(TarnLanguage::de);
    return s;
  }();
  return *store;
}

void BM_TarnTextExactHit(benchmark::State& state) {
  home();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi.", std::nullopt, TarnLanguage::de));
}
BENCHMARK(BM_TarnTextExactHit);

void BM_TarnTextTemplateHit(benchmark::State& state) {
  home();
  for (auto _ : state)
    benchmark::DoNotOptimize(tarnkit::tarnText("Step timed out after 12.5s.", "", std::nullopt, TarnLanguage::de));
}
BENCHMARK(BM_TarnTextTemplateHit);

void BM_TarnTextMiss(benchmark::State& state) {
  home();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tarnkit::tarnText("No pack translates this sentence.", "", std::nullopt, TarnLanguage::de));
}
BENCHMARK(BM_TarnTextMiss);

void BM_TarnTextFallbackHit(benchmark::State& state) {
  home();
  for (auto _ : state)
    benchmark::DoNotOptimize(tarnkit::tarnText("Operation cancelled.", "", std::nullopt, TarnLanguage::ptPT));
}
BENCHMARK(BM_TarnTextFallbackHit);

void BM_TarnTextCurrentLanguage(benchmark::State& state) {
  home();
  for (auto _ : state) benchmark::DoNotOptimize(tarnkit::tarnText("Operation cancelled.", "İşlem iptal edildi."));
}
BENCHMARK(BM_TarnTextCurrentLanguage);

void BM_LargeCatalogExactHit(benchmark::State& state) {
  auto& store = largeStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.resolve(std::nullopt, "alpha alpha #1339", "", TarnLanguage::de));
}
BENCHMARK(BM_LargeCatalogExactHit);

void BM_LargeCatalogTemplateHit(benchmark::State& state) {
  auto& store = largeStore();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        store.resolve(std::nullopt, "Pattern 150 moved 12 files to Archive", "", TarnLanguage::de));
}
BENCHMARK(BM_LargeCatalogTemplateHit);

void BM_LargeCatalogMiss(benchmark::State& state) {
  auto& store = largeStore();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.resolve(std::nullopt, "Pattern of nothing at all", "", TarnLanguage::de));
}
BENCHMARK(BM_LargeCatalogMiss);

}  // namespace

BENCHMARK_MAIN();
