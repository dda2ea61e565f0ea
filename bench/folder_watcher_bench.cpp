// The folder watcher's costs: one snapshot of a folder of 10,000 files and of a
// recursive tree of 100,000 files in 100 folders (the watcher inspects the first
// 2000 and names all of them; the preview's listing of all 10,000 is measured
// beside it), and the time from a file's creation to the handler beyond the
// debounce, what a watch of 100,000 files costs while nothing changes (CPU
// over 10 seconds, resident memory), and what it costs while one of its 1,000
// folders gains a file every 100 ms.
#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;
using zivuzove::FolderWatcherService;

// A folder of `folders` subfolders of `filesEach` files (or of `filesEach`
// files itself when `folders` is 0), made at first use and removed at exit.
class ScratchTree {
 public:
  ScratchTree(int folders, int filesEach) {
    char pattern[] = "/tmp/zz-watch-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    auto fill = [&](const fs::path& folder) {
      for (int i = 0; i < filesEach; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + ".txt")) << i;
    };
    if (folders == 0) fill(path_);
    for (int folder = 0; folder < folders; ++folder) {
      const fs::path sub = path_ / ("folder-" + std::to_string(folder));
      fs::create_directory(sub);
      fill(sub);
    }
  }
  ~ScratchTree() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& tenThousandFiles() {
  static const ScratchTree tree(0, 10000);
  return tree.path();
}

const fs::path& hundredThousandFileTree() {
  static const ScratchTree tree(100, 1000);
  return tree.path();
}

void BM_SnapshotOf10kFolder(benchmark::State& state) {
  tenThousandFiles();  // made outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(FolderWatcherService::captureSnapshot(tenThousandFiles(), false));
}
BENCHMARK(BM_SnapshotOf10kFolder)->Unit(benchmark::kMillisecond);

void BM_SnapshotOf100kTree(benchmark::State& state) {
  hundredThousandFileTree();
  for (auto _ : state) benchmark::DoNotOptimize(FolderWatcherService::captureSnapshot(hundredThousandFileTree(), true));
}
BENCHMARK(BM_SnapshotOf100kTree)->Unit(benchmark::kMillisecond);

void BM_ListAll10kFiles(benchmark::State& state) {
  tenThousandFiles();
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

std::int64_t residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
  }
  return 0;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A recursive watch of the 100,000-file tree, left alone for 10 seconds: the
// process's CPU time over them and the memory the watch holds.
void BM_IdleWatchOf100kTree(benchmark::State& state) {
  hundredThousandFileTree();
  for (auto _ : state) {
    const std::int64_t before = residentKilobytes();
    FolderWatcherService service(0.05, 0.5);
    zivuzove::FlowWorkflow workflow;
    workflow.trigger = zivuzove::FlowTrigger::FolderWatcher{
        .path = hundredThousandFileTree().string(), .recursive = true, .events = {zivuzove::FolderWatchEvent::created}};
    service.sync({workflow}, false);
    std::promise<void> synced;
    service.post([&] { synced.set_value(); });
    synced.get_future().wait();
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["idle_cpu_ms_per_10s"] = (cpuSeconds() - cpuBefore) * 1000;
    state.counters["watch_rss_MB"] = static_cast<double>(residentKilobytes() - before) / 1024;
    state.counters["process_rss_MB"] = static_cast<double>(residentKilobytes()) / 1024;
    service.stopAll();
  }
}
BENCHMARK(BM_IdleWatchOf100kTree)->Unit(benchmark::kSecond)->Iterations(1);

// A recursive watch of 100,000 files in 1,000 folders while one watched folder
// gains a file every 100 ms for 10 seconds: the process's CPU time over them as a
// share of one core, and how many of the new files were reported.
void BM_BusyFolderIn100kTree(benchmark::State& state) {
  static const ScratchTree tree(1000, 100);
  // The first subfolder the walk meets: it has a kernel watch, and its files are
  // among those the watch follows.
  const fs::path busy = zivuzove::FolderListing::subfolders(tree.path().string(), 1).front();
  for (auto _ : state) {
    FolderWatcherService service(0.05, 0.5);
    std::mutex mutex;
    std::set<fs::path> reported;
    service.setEventHandler([&](const zivuzove::FolderWatchNotification& n) {
      std::lock_guard guard(mutex);
      reported.insert(n.fileURL);
    });
    zivuzove::FlowWorkflow workflow;
    workflow.trigger = zivuzove::FlowTrigger::FolderWatcher{
        .path = tree.path().string(), .recursive = true, .events = {zivuzove::FolderWatchEvent::created}};
    service.sync({workflow}, false);
    std::promise<void> synced;
    service.post([&] { synced.set_value(); });
    synced.get_future().wait();
    static int round = 0;
    std::vector<fs::path> made;
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 100; ++i) {
      made.push_back(busy / ("busy-" + std::to_string(round) + "-" + std::to_string(i) + ".txt"));
      std::ofstream(made.back()) << i;
      std::this_thread::sleep_until(start + i * std::chrono::milliseconds(100));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent_of_core"] = (cpuSeconds() - cpuBefore) / seconds * 100;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the last file's report
    service.stopAll();
    std::lock_guard guard(mutex);
    state.counters["new_files_reported"] = static_cast<double>(
        std::count_if(made.begin(), made.end(), [&](const fs::path& path) { return reported.contains(path); }));
    state.counters["new_files_made"] = static_cast<double>(made.size());
    for (const auto& path : made) fs::remove(path);
    ++round;
  }
}
BENCHMARK(BM_BusyFolderIn100kTree)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
