// What the process runner adds on top of starting and reaping a child: pipes for
// both streams, the poll loop, the cancellation wake-up and the result. Compare
// BM_RunnerTrue with BM_BareSpawnTrue; the difference should stay far below a
// millisecond.
#include "TarnKit/System/TarnProcessRunner.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

void BM_BareSpawnTrue(benchmark::State& state) {
  char path[] = "/bin/true";
  char* argv[] = {path, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunnerTrue(benchmark::State& state) {
  const tarnkit::TarnProcessRunOptions options{.executable = "/bin/true"};
  for (auto _ : state) {
    auto result = tarnkit::TarnProcessRunner::run(options);
    benchmark::DoNotOptimize(result.exitCode);
  }
}
BENCHMARK(BM_RunnerTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The engine's shape of call: a token, extra environment and the whole output.
void BM_RunnerTrueWithTokenAndEnvironment(benchmark::State& state) {
  std::stop_source token;
  const tarnkit::TarnProcessRunOptions options{.executable = "/bin/true",
                                               .environment = std::map<std::string, std::string>{{"TARN_STEP", "1"}},
                                               .captureFullStdout = true,
                                               .stopToken = token.get_token()};
  for (auto _ : state) {
    auto result = tarnkit::TarnProcessRunner::run(options);
    benchmark::DoNotOptimize(result.exitCode);
  }
}
BENCHMARK(BM_RunnerTrueWithTokenAndEnvironment)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
