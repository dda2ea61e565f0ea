#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using E = FolderWatchEvent;

constexpr double kDebounce = 0.05;
constexpr double kCooldown = 1.0;  // long enough that a loaded machine stays inside it

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

FlowWorkflow folderFlow(std::string path, std::vector<E> events, bool recursive = false) {
  FlowWorkflow w;
  w.name = "Watch";
  w.trigger = FlowTrigger::FolderWatcher{.path = std::move(path), .recursive = recursive, .events = std::move(events)};
  w.createdAt = w.updatedAt = platform::now();
  return w;
}

// A watcher on a temporary folder whose notifications are collected.
class FolderWatcher : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  FolderWatcherService service{kDebounce, kCooldown};
  std::mutex mutex;
  std::vector<FolderWatchNotification> seen;

  void SetUp() override {
    service.setEventHandler([this](const FolderWatchNotification& n) {
      std::lock_guard guard(mutex);
      seen.push_back(n);
    });
  }

  // Waits until the worker has handled everything posted so far.
  void settle() {
    std::promise<void> done;
    service.post([&] { done.set_value(); });
    done.get_future().wait();
  }

  void syncAndSettle(const std::vector<FlowWorkflow>& workflows, bool paused = false) {
    service.sync(workflows, paused);
    settle();
  }

  // Everything reported over a quiet period well beyond the debounce.
  std::vector<FolderWatchNotification> collect(std::chrono::milliseconds quiet = 400ms) {
    std::this_thread::sleep_for(quiet);
    settle();
    std::lock_guard guard(mutex);
    return std::exchange(seen, {});
  }

  FolderWatchNotification note(const FlowWorkflow& w, const std::string& name, E event) {
    return {.workflowID = w.id, .fileURL = dir.path() / name, .event = event};
  }
};

TEST(FolderWatcherServiceSettings, FloorsTheIntervals) {
  struct Case {
    double debounce, cooldown, wantDebounce, wantCooldown;
  };
  for (auto c : std::vector<Case>{{0, 0, 0.05, 0.5}, {2, 10, 2, 10}, {-1, NAN, 0.05, 0.5}}) {
    FolderWatcherService service(c.debounce, c.cooldown);
    EXPECT_EQ(service.debounceInterval(), c.wantDebounce);
    EXPECT_EQ(service.cooldownSeconds(), c.wantCooldown);
  }
}

TEST_F(FolderWatcher, ReportsCreatedModifiedAndRenamedOnceEach) {
  write(dir / "old.txt", "present before the watch");
  auto w = folderFlow(dir.path().string(), {E::created, E::modified, E::renamed});
  syncAndSettle({w});
  ASSERT_TRUE(service.isWatching(w.id));
  EXPECT_TRUE(collect(200ms).empty()) << "files present at the start are not news";

  write(dir / "a.txt", "one");
  EXPECT_EQ(collect(), (std::vector{note(w, "a.txt", E::created)}));

  std::this_thread::sleep_for(std::chrono::duration<double>(kCooldown));
  write(dir / "a.txt", "one and more");
  EXPECT_EQ(collect(), (std::vector{note(w, "a.txt", E::modified)}));

  std::this_thread::sleep_for(std::chrono::duration<double>(kCooldown));
  fs::rename(dir / "a.txt", dir / "b.txt");
  EXPECT_EQ(collect(), (std::vector{note(w, "b.txt", E::renamed)}));

  fs::remove(dir / "b.txt");
  EXPECT_TRUE(collect().empty()) << "deletions are never reported";
}

TEST_F(FolderWatcher, EventSetDecidesWhatIsReported) {
  struct Case {
    std::vector<E> events;
    std::vector<E> expected;  // for: create c.txt, then rename r.txt → s.txt, then grow m.txt
  };
  const std::vector<Case> cases{
      {{}, {E::created, E::renamed}},
      {{E::renamed}, {E::renamed}},
      {{E::modified}, {E::modified}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    write(folder / "r.txt", "r");
    write(folder / "m.txt", "m");
    auto w = folderFlow(folder.path().string(), c.events);
    syncAndSettle({w});
    write(folder / "c.txt", "c");
    fs::rename(folder / "r.txt", folder / "s.txt");
    write(folder / "m.txt", "grown");
    std::vector<E> got;
    for (const auto& n : collect()) got.push_back(n.event);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FolderWatcher, SameSizeTouchWithinTheToleranceIsNoChange) {
  write(dir / "t.txt", "same");
  auto w = folderFlow(dir.path().string(), {E::modified});
  syncAndSettle({w});
  const auto before = fs::last_write_time(dir / "t.txt");
  fs::last_write_time(dir / "t.txt", before + 5ms);
  EXPECT_TRUE(collect().empty());
}

TEST_F(FolderWatcher, PartialDownloadsAndHiddenNamesAreNeverReported) {
  auto w = folderFlow(dir.path().string(), {E::created, E::renamed});
  syncAndSettle({w});
  write(dir / "report.pdf.crdownload", "partial");
  write(dir / ".hidden", "x");
  EXPECT_TRUE(collect().empty());
  fs::rename(dir / "report.pdf.crdownload", dir / "report.pdf");
  EXPECT_EQ(collect(), (std::vector{note(w, "report.pdf", E::created)}));
}

TEST_F(FolderWatcher, CooldownAndHostMarksSilenceAChange) {
  auto w = folderFlow(dir.path().string(), {E::created, E::modified});
  syncAndSettle({w});
  write(dir / "c.txt", "1");
  EXPECT_EQ(collect(200ms).size(), 1u);
  write(dir / "c.txt", "12");  // inside the cooldown: never reported, not even later
  EXPECT_TRUE(collect(800ms).empty());

  service.markRecentlyProcessed((dir / "c.txt").string(), w.id);
  write(dir / "c.txt", "123");
  EXPECT_TRUE(collect(200ms).empty());
}

TEST_F(FolderWatcher, BadFoldersGetNoWatchAndOthersKeepRunning) {
  write(dir / "plain-file", "x");
  testsupport::TempDir good;
  auto missing = folderFlow((dir.path() / "missing").string(), {});
  auto file = folderFlow((dir.path() / "plain-file").string(), {});
  auto blank = folderFlow("   ", {});
  auto valid = folderFlow("  " + good.path().string() + "\n", {});
  syncAndSettle({missing, file, blank, valid});
  EXPECT_EQ(service.activeWatcherCount(), 1u);
  EXPECT_TRUE(service.isWatching(valid.id));
  write(good / "n.txt", "n");
  auto got = collect();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fileURL, good.path() / "n.txt");
}

TEST_F(FolderWatcher, SyncKeepsEqualWatchesAndReplacesChangedOnes) {
  auto w = folderFlow(dir.path().string(), {});
  syncAndSettle({w});
  write(dir / "during.txt", "x");
  syncAndSettle({w});  // an equal watch keeps its snapshot: the new file is still news
  EXPECT_EQ(collect().size(), 1u);

  fs::create_directories(dir / "sub");
  collect();
  auto recursive = w;
  recursive.trigger = FlowTrigger::FolderWatcher{.path = dir.path().string(), .recursive = true};
  syncAndSettle({recursive});  // replaced by a watch that also sees the subfolder
  write(dir / "sub" / "deep.txt", "x");
  EXPECT_EQ(collect(), (std::vector{note(w, "sub/deep.txt", E::created)}));

  auto disabled = recursive;
  disabled.isEnabled = false;
  syncAndSettle({disabled});
  EXPECT_FALSE(service.isWatching(w.id));
  syncAndSettle({w}, true);
  EXPECT_EQ(service.activeWatcherCount(), 0u);
}

TEST_F(FolderWatcher, RecursiveWatchSeesFilesOfANewSubfolder) {
  auto w = folderFlow(dir.path().string(), {E::created}, true);
  syncAndSettle({w});
  fs::create_directories(dir / "sub" / "deeper");
  write(dir / "sub" / "deeper" / "inside.txt", "x");
  collect();  // the subfolder's creation may come in one or two diffs
  write(dir / "sub" / "deeper" / "later.txt", "y");
  EXPECT_EQ(collect(), (std::vector{note(w, "sub/deeper/later.txt", E::created)}));
}

TEST_F(FolderWatcher, NonRecursiveListingLeavesSubfoldersOut) {
  fs::create_directories(dir / "sub");
  write(dir / "sub" / "x.txt", "x");
  write(dir / "top.txt", "t");
  EXPECT_EQ(FolderWatcherService::enumerateFiles(dir.path(), false, 100), (std::vector<fs::path>{dir / "top.txt"}));
  EXPECT_EQ(FolderWatcherService::enumerateFiles(dir.path(), true, 100).size(), 2u);
}

TEST_F(FolderWatcher, DeletedOrMovedFolderEndsQuietly) {
  for (bool move : {false, true}) {
    testsupport::TempDir parent;
    fs::create_directories(parent / "w");
    auto w = folderFlow((parent / "w").string(), {E::created});
    syncAndSettle({w});
    if (move) {
      fs::rename(parent / "w", parent / "elsewhere");
      write(parent / "elsewhere" / "after-move.txt", "x");
    } else {
      fs::remove_all(parent / "w");
    }
    EXPECT_TRUE(collect().empty()) << (move ? "moved" : "deleted");
    syncAndSettle({w});
    EXPECT_FALSE(service.isWatching(w.id));
  }
}

// A flood of events far beyond the kernel's queue (partial downloads, which are
// never listed): the overflow ends in a rescan, and the one real file among them
// is reported once.
TEST_F(FolderWatcher, FloodOfEventsLosesNothingAndReportsOnce) {
  auto w = folderFlow(dir.path().string(), {E::created, E::modified});
  syncAndSettle({w});
  for (int i = 0; i < 10000; ++i) write(dir / ("f" + std::to_string(i) + ".tmp"), "x");
  write(dir / "real.txt", "r");
  for (int i = 0; i < 10000; ++i) write(dir / ("f" + std::to_string(i) + ".tmp"), "xy");
  EXPECT_EQ(collect(1000ms), (std::vector{note(w, "real.txt", E::created)}));
}

// With more files than the snapshot holds, only the first of the listing are tracked.
TEST_F(FolderWatcher, SnapshotIsBounded) {
  for (int i = 0; i < 2100; ++i) write(dir / ("s" + std::to_string(i)), "x");
  EXPECT_EQ(FolderWatcherService::captureSnapshot(dir.path(), false).size(), FolderWatcherService::snapshotLimit);
}

TEST_F(FolderWatcher, StopAllDuringADiffIsSafe) {
  for (int i = 0; i < 1000; ++i) write(dir / ("g" + std::to_string(i)), "x");
  auto w = folderFlow(dir.path().string(), {E::created});
  std::atomic<int> calls = 0;
  service.setEventHandler([&](const FolderWatchNotification&) {
    ++calls;
    std::this_thread::sleep_for(1ms);
  });
  syncAndSettle({w});
  for (int i = 1000; i < 1900; ++i) write(dir / ("g" + std::to_string(i)), "x");
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (calls == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_GT(calls, 0);
  service.stopAll();
  const int atStop = calls;
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(calls - atStop, 1) << "at most the call in flight finishes";
  EXPECT_EQ(service.activeWatcherCount(), 0u);
}

TEST(FolderWatcherServiceLifetime, ReleaseWhileWatchingJoinsCleanly) {
  testsupport::TempDir dir;
  auto service = std::make_unique<FolderWatcherService>(0.05, 0.5);
  service->setEventHandler([](const FolderWatchNotification&) {});
  service->sync({folderFlow(dir.path().string(), {})}, false);
  write(dir / "x", "x");
  service.reset();
  SUCCEED();
}

}  // namespace
}  // namespace zivuzove
