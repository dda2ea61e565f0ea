// The folder watcher's costs: one snapshot of a folder of 10,000 files (the
// watcher inspects the first 2000 and names all of them; the preview's listing
// of all 10,000 is measured beside it), and the time from a file's creation to
// the handler beyond the debounce.
#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using zivuzove::FolderWatcherService;

const fs::path& tenThousandFiles() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/zz-watch-bench-XXXXXX";
    fs::path path = mkdtemp(pattern);
    for (int i = 0; i < 10000; ++i) std::ofstream(path / ("file-" + std::to_string(i) + ".txt")) << i;
    return path;
  }();
  return dir;
}

void BM_SnapshotOf10kFolder(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FolderWatcherService::captureSnapshot(tenThousandFiles(), false));
}
BENCHMARK(BM_SnapshotOf10kFolder)->Unit(benchmark::kMillisecond);

void BM_ListAll10kFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FolderWatcherService::enumerateFiles(tenThousandFiles(), false, 10000));
}
BENCHMARK(BM_ListAll10kFiles)->Unit(benchmark::kMillisecond);

// A created file in a watched folder of 2000 files: creation to handler call,
// less the debounce.
void BM_EventToHandlerBeyondDebounce(benchmark::State& state) {
  constexpr double debounce = 0.05;
  char pattern[] = "/tmp/zz-watch-latency-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  for (int i = 0; i < 2000; ++i) std::ofstream(dir / ("f" + std::to_string(i))) << i;
  FolderWatcherService service(debounce, 0.5);
  std::mutex mutex;
  std::condition_variable arrived;
  int calls = 0;
  service.setEventHandler([&](const zivuzove::FolderWatchNotification&) {
    std::lock_guard guard(mutex);
    ++calls;
    arrived.notify_all();
  });
  zivuzove::FlowWorkflow workflow;
  workflow.trigger =
      zivuzove::FlowTrigger::FolderWatcher{.path = dir.string(), .events = {zivuzove::FolderWatchEvent::created}};
  service.sync({workflow}, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fs::remove(dir / ("f" + std::to_string(n % 2000)));  // keeps the folder at 2000 files
    std::ofstream(dir / ("new-" + std::to_string(n++))) << "x";
    std::unique_lock lock(mutex);
    const int before = calls;
    arrived.wait(lock, [&] { return calls > before; });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed - debounce);
  }
  service.stopAll();
  fs::remove_all(dir);
}
BENCHMARK(BM_EventToHandlerBeyondDebounce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
