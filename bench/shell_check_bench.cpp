// Binding a shell step's script: the check reads it, follows each value
// through the copies the script makes and judges every place a copy reaches.
// "Everyday" binds each step of the everyday corpus once (the figure is per
// step); "Copies" a script of N copy chains, each value copied four times and
// used where it is data; "LargeValue" a 16 MB value copied and printed;
// "NoPlaceholder" a step of "true", whose check is what every short step pays.
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <unicode/timezone.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> everydayScripts() {
  std::ifstream in(std::string(ZIVUZOVE_SOURCE_ROOT) + "/ZivuZove/Tests/Fixtures/shell-steps.txt");
  std::vector<std::string> scripts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("### ")) scripts.emplace_back();
    else if (!scripts.empty()) scripts.back() += line + "\n";
  }
  return scripts;
}

zivuzove::FlowExecutionContext benchContext(std::string text) {
  zivuzove::FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = text;
  c.previousOutput = text;
  c.file = zivuzove::FlowFileMetadata::make({.path = "/home/ana/" + text, .name = text, .sizeBytes = 2048});
  return c;
}

void Everyday(benchmark::State& state) {
  const auto scripts = everydayScripts();
  const auto context = benchContext("Q3 report (final) & notes.pdf");
  const auto tz = zivuzove::currentTimeZone();
  std::size_t k = 0;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(zivuzove::FlowShellTemplate::bind(scripts[k++ % scripts.size()], context, *tz,
                                                                 zivuzove::FlowShellFamily::bash));
    } catch (const std::exception&) {
    }
  }
}
BENCHMARK(Everyday);

void NoPlaceholder(benchmark::State& state) {
  const auto context = benchContext("a b.txt");
  const auto tz = zivuzove::currentTimeZone();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zivuzove::FlowShellTemplate::bind("true", context, *tz, zivuzove::FlowShellFamily::sh));
  }
}
BENCHMARK(NoPlaceholder);

void Copies(benchmark::State& state) {
  std::string script;
  for (int n = 0; n < state.range(0); ++n) {
    const std::string k = std::to_string(n);
    script += "a" + k + "={{clipboard}}\nb" + k + "=$a" + k + "\nc" + k + "=\"${b" + k + "%.*}\"\nf" + k +
              "() { local d=$1; printf '%s\\n' \"$d\"; }\nf" + k + " \"$c" + k + "\" | wc -l\n";
  }
  const auto context = benchContext("a b.txt");
  const auto tz = zivuzove::currentTimeZone();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zivuzove::FlowShellTemplate::bind(script, context, *tz, zivuzove::FlowShellFamily::bash));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(Copies)->RangeMultiplier(4)->Range(1, 256)->Complexity();

void LargeValue(benchmark::State& state) {
  const auto context = benchContext(std::string(16 * 1024 * 1024, 'c'));
  const auto tz = zivuzove::currentTimeZone();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zivuzove::FlowShellTemplate::bind(
        "v={{clipboard}}\nw=$v\nprintf %s \"$w\" | wc -c\nprintf %s \"$ZIVUZOVE_CLIPBOARD\" | wc -c", context, *tz,
        zivuzove::FlowShellFamily::bash));
  }
}
BENCHMARK(LargeValue);

}  // namespace

BENCHMARK_MAIN();
