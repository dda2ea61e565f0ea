#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zivuzove {

// Reports in failure messages as "created /path/file".
void PrintTo(const FolderWatchNotification& n, std::ostream* out) {
  *out << platform::rawValue(n.event) << " " << n.fileURL.string();
}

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

// A watcher whose notifications and problems are collected. Nothing here waits
// a fixed time: a test makes its change and then a marker change that its watch
// must report; once the marker's report is in, every report of the change before
// it is in too (a diff reads the folder as it is, so the diff that reports the
// marker has seen the earlier change).
class WatchProbe {
 public:
  explicit WatchProbe(double debounce = kDebounce, double cooldown = kCooldown) : service(debounce, cooldown) {
    service.setEventHandler([this](const FolderWatchNotification& n) {
      std::lock_guard guard(mutex);
      seen.push_back(n);
      arrived.notify_all();
    });
    service.setProblemHandler([this](const FlowProblem& problem) {
      std::lock_guard guard(mutex);
      problems.push_back(problem);
      arrived.notify_all();
    });
  }

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<FolderWatchNotification> seen;
  std::vector<FlowProblem> problems;
  int markers = 0;
  std::map<fs::path, fs::path> renameMarkers;  // where each folder's rename marker is now
  FolderWatcherService service;                // last: its worker ends before what its handlers fill

  std::vector<FlowProblem> problemsSoFar() {
    std::lock_guard guard(mutex);
    return problems;
  }

  // Waits, with a deadline, for a problem told with `reason`; returns the last one.
  std::optional<FlowProblem> awaitProblem(const std::string& reason) {
    auto matches = [&](const FlowProblem& p) { return p.reason == reason; };
    std::unique_lock guard(mutex);
    arrived.wait_for(guard, 10s, [&] { return std::any_of(problems.begin(), problems.end(), matches); });
    auto last = std::find_if(problems.rbegin(), problems.rend(), matches);
    if (last == problems.rend()) return std::nullopt;
    return *last;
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

  // Files the marker changes use; made before a watch starts.
  static void prepareMarkers(const fs::path& folder) {
    write(folder / "zz-rename-0", "r");
    write(folder / "zz-grow", "g");
  }

  // Makes one change in `folder` that a watch for `kind` reports: a new file, a
  // rename, or growing the prepared file (once per cooldown).
  fs::path makeMarker(const fs::path& folder, E kind) {
    const std::string n = std::to_string(++markers);
    switch (kind) {
      case E::created: write(folder / ("zz-new-" + n), "m"); return folder / ("zz-new-" + n);
      case E::renamed: {
        auto [current, fresh] = renameMarkers.try_emplace(folder, folder / "zz-rename-0");
        fs::rename(current->second, folder / ("zz-rename-" + n));
        current->second = folder / ("zz-rename-" + n);
        return current->second;
      }
      case E::modified: std::ofstream(folder / "zz-grow", std::ios::app) << "more"; return folder / "zz-grow";
    }
    return {};
  }

  // Waits, with a deadline, until `done` holds for what has been reported.
  bool awaitSeen(const std::function<bool(const std::vector<FolderWatchNotification>&)>& done,
                 std::chrono::milliseconds limit = 10s) {
    std::unique_lock guard(mutex);
    return arrived.wait_for(guard, limit, [&] { return done(seen); });
  }

  // Everything reported up to a marker change in `folder`, markers left out.
  std::vector<FolderWatchNotification> collect(const fs::path& folder, E markerKind = E::created) {
    const fs::path marker = makeMarker(folder, markerKind);
    const bool reported = awaitSeen([&](const auto& all) {
      return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == marker; });
    });
    EXPECT_TRUE(reported) << "the marker " << marker << " was never reported";
    settle();  // the rest of the marker's diff
    std::lock_guard guard(mutex);
    std::vector<FolderWatchNotification> out;
    for (auto& n : std::exchange(seen, {})) {
      if (!n.fileURL.filename().string().starts_with("zz-")) out.push_back(std::move(n));
    }
    return out;
  }

  // Waits, with a deadline, for a report about `path` and takes all reports so far.
  std::vector<FolderWatchNotification> awaitReportFor(const fs::path& path) {
    const bool reported = awaitSeen([&](const auto& all) {
      return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == path; });
    });
    EXPECT_TRUE(reported) << path << " was never reported";
    std::lock_guard guard(mutex);
    return std::exchange(seen, {});
  }
};

// A probe on a temporary folder of its own.
class FolderWatcher : public ::testing::Test, public WatchProbe {
 protected:
  testsupport::TempDir dir;

  using WatchProbe::collect;
  std::vector<FolderWatchNotification> collect(E markerKind = E::created) { return collect(dir.path(), markerKind); }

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
  write(dir / "grows.txt", "one");
  write(dir / "moves.txt", "m");
  auto w = folderFlow(dir.path().string(), {E::created, E::modified, E::renamed});
  syncAndSettle({w});
  ASSERT_TRUE(service.isWatching(w.id));
  EXPECT_TRUE(collect().empty()) << "files present at the start are not news";

  write(dir / "a.txt", "one");
  EXPECT_EQ(collect(), (std::vector{note(w, "a.txt", E::created)}));

  write(dir / "grows.txt", "one and more");
  EXPECT_EQ(collect(), (std::vector{note(w, "grows.txt", E::modified)}));

  fs::rename(dir / "moves.txt", dir / "b.txt");
  EXPECT_EQ(collect(), (std::vector{note(w, "b.txt", E::renamed)}));

  fs::remove(dir / "b.txt");
  EXPECT_TRUE(collect().empty()) << "deletions are never reported";
}

TEST_F(FolderWatcher, EventSetDecidesWhatIsReported) {
  struct Case {
    std::vector<E> events;
    E marker;
    std::vector<E> expected;  // for: create c.txt, then rename r.txt → s.txt, then grow m.txt
  };
  const std::vector<Case> cases{
      {{}, E::created, {E::created, E::renamed}},
      {{E::renamed}, E::renamed, {E::renamed}},
      {{E::modified}, E::modified, {E::modified}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    write(folder / "r.txt", "r");
    write(folder / "m.txt", "m");
    prepareMarkers(folder.path());
    auto w = folderFlow(folder.path().string(), c.events);
    syncAndSettle({w});
    write(folder / "c.txt", "c");
    fs::rename(folder / "r.txt", folder / "s.txt");
    write(folder / "m.txt", "grown");
    std::vector<E> got;
    for (const auto& n : collect(folder.path(), c.marker)) got.push_back(n.event);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FolderWatcher, SameSizeTouchWithinTheToleranceIsNoChange) {
  write(dir / "t.txt", "same");
  prepareMarkers(dir.path());
  auto w = folderFlow(dir.path().string(), {E::modified});
  syncAndSettle({w});
  const auto before = fs::last_write_time(dir / "t.txt");
  fs::last_write_time(dir / "t.txt", before + 5ms);
  EXPECT_TRUE(collect(E::modified).empty());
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
  EXPECT_EQ(awaitReportFor(dir / "c.txt").size(), 1u);
  const auto reportedAt = std::chrono::steady_clock::now();
  write(dir / "c.txt", "12");
  EXPECT_TRUE(collect().empty()) << "a change inside the cooldown is silent";
  // Past the cooldown the snapshot already holds that change: it is never reported.
  std::this_thread::sleep_until(reportedAt + std::chrono::duration<double>(kCooldown));
  EXPECT_TRUE(collect().empty());

  service.markRecentlyProcessed((dir / "c.txt").string(), w.id);
  write(dir / "c.txt", "123");
  EXPECT_TRUE(collect().empty()) << "the host's own change is silent";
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
  auto got = collect(good.path());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fileURL, good.path() / "n.txt");
}

TEST_F(FolderWatcher, SyncKeepsEqualWatchesAndReplacesChangedOnes) {
  auto w = folderFlow(dir.path().string(), {});
  syncAndSettle({w});
  write(dir / "during.txt", "x");
  syncAndSettle({w});  // an equal watch keeps its snapshot: the new file is still news
  EXPECT_EQ(collect(), (std::vector{note(w, "during.txt", E::created)}));

  fs::create_directories(dir / "sub");
  collect();
  auto recursive = w;
  recursive.trigger = FlowTrigger::FolderWatcher{.path = dir.path().string(), .recursive = true};
  syncAndSettle({recursive});  // replaced by a watch that also sees the subfolder
  write(dir / "sub" / "deep.txt", "x");
  EXPECT_EQ(collect(dir / "sub"), (std::vector{note(w, "sub/deep.txt", E::created)}));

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
  // The subfolder's first diff gives it a source and reports what is already in it.
  awaitReportFor(dir / "sub" / "deeper" / "inside.txt");
  write(dir / "sub" / "deeper" / "later.txt", "y");
  EXPECT_EQ(collect(dir / "sub" / "deeper"), (std::vector{note(w, "sub/deeper/later.txt", E::created)}));
}

TEST_F(FolderWatcher, NonRecursiveListingLeavesSubfoldersOut) {
  fs::create_directories(dir / "sub");
  write(dir / "sub" / "x.txt", "x");
  write(dir / "top.txt", "t");
  EXPECT_EQ(FolderWatcherService::enumerateFiles(dir.path(), false, 100), (std::vector<fs::path>{dir / "top.txt"}));
  EXPECT_EQ(FolderWatcherService::enumerateFiles(dir.path(), true, 100).size(), 2u);
}

// Build trees, unpackers and sync tools make and remove folders all the time. A
// folder that vanishes while the watch lists the tree is passed over: the files
// around it stay in the snapshot (none is reported as new) and the other
// subfolders keep their sources.
TEST_F(FolderWatcher, FoldersComingAndGoingLoseNoFileAndNoWatch) {
  constexpr int kSubfolders = 10;
  for (int i = 0; i < 100; ++i) write(dir / ("old-" + std::to_string(i)), "x");
  for (int s = 0; s < kSubfolders; ++s) {
    fs::create_directories(dir / ("sub-" + std::to_string(s)));
    for (int i = 0; i < 10; ++i) write(dir / ("sub-" + std::to_string(s)) / ("old-" + std::to_string(i)), "x");
  }
  auto w = folderFlow(dir.path().string(), {E::created, E::modified, E::renamed}, true);
  syncAndSettle({w});

  std::atomic<int> rounds = 0;
  {
    std::jthread churn([&] {
      unsigned seed = 7;
      const auto end = std::chrono::steady_clock::now() + 3s;
      while (std::chrono::steady_clock::now() < end) {
        for (int s = 0; s < 3; ++s) fs::create_directory(dir / ("churn-" + std::to_string(s)));
        seed = seed * 1103515245 + 12345;
        // Removed about when the diff that their creation set off lists the tree.
        std::this_thread::sleep_for(std::chrono::microseconds(45000 + seed % 10000));
        for (int s = 0; s < 3; ++s) fs::remove(dir / ("churn-" + std::to_string(s)));
        std::this_thread::sleep_for(20ms);
        ++rounds;
      }
    });
  }
  ASSERT_GT(rounds, 10);
  EXPECT_TRUE(collect().empty()) << "an old file was reported";

  for (int s = 0; s < kSubfolders; ++s) write(dir / ("sub-" + std::to_string(s)) / "new.txt", "n");
  std::vector<FolderWatchNotification> expected;
  for (int s = 0; s < kSubfolders; ++s)
    expected.push_back(note(w, "sub-" + std::to_string(s) + "/new.txt", E::created));
  auto got = collect();
  std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
  EXPECT_EQ(got, expected);
}

// A watched folder that is deleted, or moved away, ends its watch at once, and
// the host hears so once; when a folder is back at the path it is watched
// afresh, with no sync from the host. What was there before the watch was lost
// is no news; what was made since is.
TEST_F(FolderWatcher, FolderThatGoesEndsItsWatchAndIsWatchedAgainWhenBack) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved away and back" : "deleted and made again");
    testsupport::TempDir parent;
    const fs::path folder = parent / "w";
    fs::create_directories(folder);
    write(folder / "kept.txt", "k");
    auto w = folderFlow(folder.string(), {E::created});
    syncAndSettle({w});
    ASSERT_TRUE(service.isWatching(w.id));

    if (move) {
      fs::rename(folder, parent / "elsewhere");
      write(parent / "elsewhere" / "after-move.txt", "x");
    } else {
      fs::remove_all(folder);
    }
    EXPECT_TRUE(testsupport::eventually([&] { return !service.isWatching(w.id); }, 10s));
    EXPECT_EQ(service.activeWatcherCount(), 0u);
    EXPECT_TRUE(testsupport::eventually(
        [&] {
          const auto told = problemsSoFar();
          return std::any_of(told.begin(), told.end(), [&](const auto& p) {
            return p.workflowID == w.id && p.reason == "no longer leads to a folder";
          });
        },
        10s));

    if (!move) {
      fs::create_directories(parent / "elsewhere");
      write(parent / "elsewhere" / "kept.txt", "made anew");
    }
    fs::rename(parent / "elsewhere", folder);  // arrives whole, with a file already in it
    EXPECT_TRUE(testsupport::eventually([&] { return service.isWatching(w.id); }, 10s));
    write(folder / "new.txt", "n");
    auto got = collect(folder);
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
    const fs::path madeMeanwhile = move ? folder / "after-move.txt" : folder / "kept.txt";
    EXPECT_EQ(got, (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = madeMeanwhile},
                                                         {.workflowID = w.id, .fileURL = folder / "new.txt"}}));
    const auto told = problemsSoFar();
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [&](const auto& p) { return p.workflowID == w.id && p.file == folder; }),
              1)
        << "the end of a watch is told once";
  }
}

// Files made at once in a folder made anew (rm -rf W; mkdir W; touch W/new.txt),
// and one made while the watch is being set up again, are news, however long
// the debounce.
TEST(FolderWatcherRecreated, FilesMadeInAFolderMadeAnewAreReported) {
  for (double debounce : {0.1, 1.0}) {
    SCOPED_TRACE(debounce);
    testsupport::TempDir parent;
    const fs::path folder = parent / "w";
    fs::create_directories(folder);
    write(folder / "old.txt", "o");
    WatchProbe probe(debounce, kCooldown);
    auto w = folderFlow(folder.string(), {E::created});
    probe.syncAndSettle({w});
    ASSERT_TRUE(probe.service.isWatching(w.id));

    fs::remove_all(folder);
    fs::create_directory(folder);
    write(folder / "new.txt", "n");
    std::this_thread::sleep_for(std::chrono::duration<double>(debounce / 2));  // while the watch is set up again
    write(folder / "soon-after.txt", "s");
    auto got = probe.collect(folder);
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
    EXPECT_EQ(got, (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "new.txt"},
                                                         {.workflowID = w.id, .fileURL = folder / "soon-after.txt"}}));
  }
}

// A folder missing at the sync is watched once it appears, even when the folders
// on the way to it appear one by one.
TEST_F(FolderWatcher, MissingFolderIsWatchedOnceItAppears) {
  const fs::path folder = dir / "a" / "b";
  auto w = folderFlow(folder.string(), {E::created});
  syncAndSettle({w});
  EXPECT_FALSE(service.isWatching(w.id));
  fs::create_directory(dir / "a");
  fs::create_directory(folder);
  EXPECT_TRUE(testsupport::eventually([&] { return service.isWatching(w.id); }, 10s));
  write(folder / "new.txt", "n");
  EXPECT_EQ(collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "new.txt"}}));
}

// ext4 hands a freed serial number to the next new file at once: a file deleted
// and another made within one debounce is a new file, not a rename.
TEST_F(FolderWatcher, NewFileOnAReusedSerialNumberIsCreatedNotRenamed) {
  struct statfs fsInfo {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fsInfo), 0);
  if (fsInfo.f_type != EXT4_SUPER_MAGIC) GTEST_SKIP() << "the temporary folder is not on ext4";
  struct Case {
    std::vector<E> events;
    E marker;
    std::vector<E> expected;
  };
  for (const auto& c :
       std::vector<Case>{{{E::renamed}, E::renamed, {}}, {{E::created, E::renamed}, E::created, {E::created}}}) {
    testsupport::TempDir folder;
    write(folder / "a.txt", "first");
    prepareMarkers(folder.path());
    auto w = folderFlow(folder.path().string(), c.events);
    syncAndSettle({w});
    struct stat before {
    }, after{};
    ASSERT_EQ(::lstat((folder / "a.txt").c_str(), &before), 0);
    fs::remove(folder / "a.txt");
    write(folder / "b.txt", "second");
    ASSERT_EQ(::lstat((folder / "b.txt").c_str(), &after), 0);
    if (after.st_ino != before.st_ino) GTEST_SKIP() << "the file system gave the new file another serial number";
    std::vector<E> got;
    for (const auto& n : collect(folder.path(), c.marker)) got.push_back(n.event);
    EXPECT_EQ(got, c.expected);
  }
}

// Whether a file seen under a new name is one that left another: where births
// are kept, the serial number and the birth decide; where none is kept the
// number may have gone to a new file, and only the moves the events showed (or,
// with some unknown, the size and date as well) make it a rename.
TEST(FileEntrySnapshot, SameFileNeedsTheSameSerialNumberAndBirthOrAMoveSeen) {
  constexpr std::int64_t born = 1'700'000'000'000'000'001;
  FolderMoves aToB;
  aToB.add("/f/a", "/f/b");
  FolderMoves folderMoved;
  folderMoved.add("/f", "/g");
  FolderMoves twice;
  twice.add("/f/a", "/f/x");
  twice.add("/f/x", "/f/b");
  FolderMoves other;
  other.add("/f/c", "/f/b");
  FolderMoves aToBLost = aToB;
  aToBLost.lose();
  const FolderMoves none;
  const FolderMoves unknown = FolderMoves::unknown();
  struct Case {
    std::string name;
    FileEntrySnapshot gone, now;
    const FolderMoves& moves;
    bool same;
  };
  const FileEntrySnapshot a{.path = "/f/a", .sizeBytes = 5, .modifiedEpoch = 10, .inode = 12};
  auto at = [](FileEntrySnapshot entry, std::string path) {
    entry.path = std::move(path);
    return entry;
  };
  auto with = [](FileEntrySnapshot entry, auto change) {
    change(entry);
    return entry;
  };
  auto bornAt = [&](FileEntrySnapshot entry, std::int64_t birth) {
    entry.birthTimeNs = birth;
    return entry;
  };
  const std::vector<Case> cases{
      {"births kept and equal", bornAt(a, born), bornAt(at(a, "/f/b"), born), none, true},
      {"the number reused by a new file", bornAt(a, born), bornAt(at(a, "/f/b"), born + 1), aToB, false},
      {"another number", bornAt(a, born), with(bornAt(at(a, "/f/b"), born), [](auto& e) { e.inode = 13; }), aToB,
       false},
      {"no serial number", with(a, [](auto& e) { e.inode = 0; }), with(at(a, "/f/b"), [](auto& e) { e.inode = 0; }),
       aToB, false},
      {"no births, no move seen", a, at(a, "/f/b"), none, false},
      {"no births, the move seen", a, at(a, "/f/b"), aToB, true},
      {"no births, the move seen in two steps", a, at(a, "/f/b"), twice, true},
      {"no births, the folder above moved", a, at(a, "/g/a"), folderMoved, true},
      {"no births, another file moved there", a, at(a, "/f/b"), other, false},
      {"no births, moves unknown, size and date equal", a, at(a, "/f/b"), unknown, true},
      {"no births, moves unknown, another size", a, with(at(a, "/f/b"), [](auto& e) { e.sizeBytes = 6; }), unknown,
       false},
      {"no births, moves unknown, another date", a, with(at(a, "/f/b"), [](auto& e) { e.modifiedEpoch = 11; }), unknown,
       false},
      {"no births, some moves lost, this one seen", a, with(at(a, "/f/b"), [](auto& e) { e.sizeBytes = 6; }), aToBLost,
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.gone.isSameFileAs(c.now, c.moves), c.same) << c.name;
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
  EXPECT_EQ(collect(), (std::vector{note(w, "real.txt", E::created)}));
}

// The kernel's event queue overflows while the worker is busy (a slow handler),
// and the events lost include the end of kernel watches: a watched folder and a
// subfolder of a recursive watch are deleted and made again meanwhile, the first
// often on its old serial number. Each gets a kernel watch again, and files
// made there later are reported.
TEST_F(FolderWatcher, AfterAnOverflowEveryKernelWatchIsCheckedAndSetAgain) {
  const fs::path plain = dir / "plain";
  const fs::path tree = dir / "tree";
  const fs::path sub = tree / "sub";
  const fs::path flood = dir / "flood";
  for (const auto& folder : {plain, sub, flood}) fs::create_directories(folder);
  auto watchPlain = folderFlow(plain.string(), {E::created});
  auto watchTree = folderFlow(tree.string(), {E::created}, true);
  auto watchFlood = folderFlow(flood.string(), {E::created});
  syncAndSettle({watchPlain, watchTree, watchFlood});
  auto serial = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const auto plainSerial = serial(plain);

  const int queued = std::stoi(testsupport::readText("/proc/sys/fs/inotify/max_queued_events"));
  if (queued > 100000) GTEST_SKIP() << "the kernel's event queue is too long to fill quickly: " << queued;

  std::promise<void> release;
  service.post([gate = release.get_future().share()] { gate.wait(); });  // as a handler busy for a while
  // Each empty file is two events (made, closed): twice the queue's length is
  // far past it. Partial downloads, so that none is reported.
  for (int i = 0; i < queued + 500; ++i) write(flood / ("f" + std::to_string(i) + ".tmp"), "");
  // Made again until the folder has its old serial number, where the file
  // system hands it back; the watch must hear the new folder either way.
  for (int attempt = 0; attempt < 20; ++attempt) {
    fs::remove(plain);
    fs::create_directory(plain);
    fs::remove(sub);
    fs::create_directory(sub);
    if (serial(plain) == plainSerial) break;
  }
  release.set_value();
  settle();

  write(plain / "new.txt", "n");
  EXPECT_EQ(collect(plain),
            (std::vector<FolderWatchNotification>{{.workflowID = watchPlain.id, .fileURL = plain / "new.txt"}}));
  write(sub / "new.txt", "n");
  EXPECT_EQ(collect(sub),
            (std::vector<FolderWatchNotification>{{.workflowID = watchTree.id, .fileURL = sub / "new.txt"}}));
  EXPECT_TRUE(service.isWatching(watchPlain.id));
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
  ASSERT_TRUE(testsupport::eventually([&] { return calls > 0; }, 10s));
  service.stopAll();
  const int atStop = calls;
  settle();  // whatever diff was running has ended
  EXPECT_LE(calls - atStop, 1) << "at most the call in flight finishes";
  EXPECT_EQ(service.activeWatcherCount(), 0u);
}

// A host frees what its handlers use once stopAll has returned: from then on no
// handler runs, neither a call that was in flight nor one a sync posted just
// before it would lead to.
TEST(FolderWatcherStop, NoHandlerRunsOnceStopAllHasReturned) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const bool inFlight = round % 2 == 0;
    testsupport::TempDir folder;
    FolderWatcherService service(kDebounce, kCooldown);
    std::atomic<bool> stopReturned = false;
    std::atomic<int> calls = 0;
    std::atomic<int> late = 0;
    auto handle = [&] {
      ++calls;
      std::this_thread::sleep_for(1ms);
      if (stopReturned) ++late;
    };
    service.setEventHandler([&](const FolderWatchNotification&) { handle(); });
    service.setProblemHandler([&](const FlowProblem&) { handle(); });
    auto settle = [&] {
      std::promise<void> done;
      service.post([&] { done.set_value(); });
      done.get_future().wait();
    };
    auto w = folderFlow(folder.path().string(), {E::created});
    if (inFlight) {
      service.sync({w}, false);
      settle();
      for (int i = 0; i < 30; ++i) write(folder / ("f" + std::to_string(i)), "x");
      ASSERT_TRUE(testsupport::eventually([&] { return calls > 0; }, 10s));
      service.stopAll();
      stopReturned = true;
    } else {
      std::promise<void> release;
      service.post([gate = release.get_future().share()] { gate.wait(); });  // the worker busy
      service.sync({w}, false);
      service.stopAll();
      stopReturned = true;
      release.set_value();
      settle();
      EXPECT_FALSE(service.isWatching(w.id)) << "a sync posted before stopAll started a watch";
      write(folder / "after.txt", "a");
    }
    settle();
    EXPECT_EQ(late, 0) << "a handler ran after stopAll returned";
    EXPECT_EQ(service.activeWatcherCount(), 0u);
  }
}

// Releasing the service while a handler call is in flight waits for that call,
// then lets go of the handler: nothing of the service outlives it.
// A handler of the host's that throws on the watcher's thread ends neither the
// process nor the watch: what it threw goes to the app's runtime log, the rest
// of the changes are reported, and so are the changes after it. Problems are
// told through the same guard.
TEST(FolderWatcherHostHandlers, AHandlerThatThrowsIsLoggedAndTheWatchGoesOn) {
  const testsupport::IsolatedHome home;
  testsupport::TempDir dir;
  const fs::path folder = dir / "w";
  fs::create_directories(folder);
  WatchProbe probe;
  probe.service.setEventHandler([&](const FolderWatchNotification& n) {
    {
      std::lock_guard guard(probe.mutex);
      probe.seen.push_back(n);
    }
    probe.arrived.notify_all();
    if (n.fileURL.filename() == "a-throws.txt") throw std::runtime_error("the host's handler failed");
    if (n.fileURL.filename() == "c-throws-an-int.txt") throw 42;
  });
  auto w = folderFlow(folder.string(), {E::created});
  probe.syncAndSettle({w});
  ASSERT_TRUE(probe.service.isWatching(w.id));

  for (const char* name : {"a-throws.txt", "b-after.txt", "c-throws-an-int.txt"}) write(folder / name, "x");
  std::vector<FolderWatchNotification> expected;
  for (const char* name : {"a-throws.txt", "b-after.txt", "c-throws-an-int.txt"}) {
    expected.push_back({.workflowID = w.id, .fileURL = folder / name});
  }
  EXPECT_EQ(probe.collect(folder), expected);

  auto logged = [] {
    const std::string& app = platform::Bundle::main().info().name;
    std::vector<std::string> messages;
    for (const auto& entry : tarnkit::TarnAppLogger::shared(app)->recentEntries(50, tarnkit::TarnLogLevel::error)) {
      if (entry.category == "folderWatcher") messages.insert(messages.begin(), entry.message);
    }
    return messages;
  };
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "The event handler failed on created " + (folder / "a-throws.txt").string() +
                              ": the host's handler failed. The watch goes on.",
                          "The event handler failed on created " + (folder / "c-throws-an-int.txt").string() +
                              ": an exception that is not a std::exception. The watch goes on.",
                      }));

  probe.service.setProblemHandler([](const FlowProblem& problem) { throw std::runtime_error(problem.reason); });
  fs::remove_all(folder);
  EXPECT_TRUE(testsupport::eventually([&] { return logged().size() == 3; }, 10s)) << "the problem was never logged";
  EXPECT_EQ(logged().back(), "The problem handler failed on " + folder.string() +
                                 " (no longer leads to a folder): no longer leads to a folder. The watch goes on.");
  fs::create_directories(folder);
  write(folder / "back.txt", "b");
  EXPECT_TRUE(testsupport::eventually([&] { return probe.service.isWatching(w.id); }, 10s));
  EXPECT_EQ(probe.collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "back.txt"}}));
}

TEST(FolderWatcherServiceLifetime, ReleaseWhileWatchingJoinsCleanly) {
  testsupport::TempDir dir;
  auto service = std::make_unique<FolderWatcherService>(0.05, 0.5);
  auto token = std::make_shared<int>(0);
  std::promise<void> entered, proceed;
  auto proceedSignal = proceed.get_future().share();
  std::atomic<bool> finished = false;
  std::once_flag first;
  service->setEventHandler([token, &entered, proceedSignal, &finished, &first](const FolderWatchNotification&) {
    bool isFirst = false;
    std::call_once(first, [&] { isFirst = true; });
    if (!isFirst) return;
    entered.set_value();
    proceedSignal.wait();
    finished = true;
  });
  service->sync({folderFlow(dir.path().string(), {})}, false);
  std::promise<void> synced;
  service->post([&] { synced.set_value(); });
  synced.get_future().wait();
  write(dir / "x", "x");
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);

  auto release = std::async(std::launch::async, [&] {
    service.reset();
    return finished.load();
  });
  proceed.set_value();
  ASSERT_EQ(release.wait_for(10s), std::future_status::ready) << "the release never returned";
  EXPECT_TRUE(release.get()) << "the release returned before the handler call in flight ended";
  EXPECT_EQ(token.use_count(), 1) << "the handler outlived the service";
}

// Deleting followed files of a folder that holds more than a watch follows
// brings older files into the followed part of the listing: they were there all
// along, and a workflow told of them would act on the wrong files.
TEST_F(FolderWatcher, OldFilesMovingIntoTheFollowedPartOfTheListingAreNoNews) {
  for (int i = 0; i < 3000; ++i) write(dir / ("old-" + std::to_string(i)), "x");
  auto w = folderFlow(dir.path().string(), {E::created, E::modified, E::renamed});
  syncAndSettle({w});
  // The first file of the listing stays followed while others go: growing it
  // marks the end of what the deletions set off.
  const fs::path marker = FolderWatcherService::enumerateFiles(dir.path(), false, 1).front();
  int deleted = 0;
  for (const auto& [path, entry] : FolderWatcherService::captureSnapshot(dir.path(), false)) {
    if (path == marker.string()) continue;
    fs::remove(path);
    if (++deleted == 50) break;
  }
  std::ofstream(marker, std::ios::app) << "grown";
  auto got = awaitReportFor(marker);
  settle();
  std::lock_guard guard(mutex);
  got.insert(got.end(), seen.begin(), seen.end());
  EXPECT_EQ(got, (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = marker, .event = E::modified}}));
}

// A FIFO, a socket, a link to a device, a link to a folder and a link loop named
// like documents are none: neither the watch nor the preview lists them. A
// regular file and a link to one are listed.
TEST_F(FolderWatcher, OnlyRegularFilesAndLinksToThemAreListed) {
  auto w = folderFlow(dir.path().string(), {E::created});
  syncAndSettle({w});
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  testsupport::makeSocketAt(dir / "socket.pdf");
  fs::create_symlink("/dev/zero", dir / "zero.pdf");
  fs::create_symlink(dir / "loop-b.pdf", dir / "loop-a.pdf");
  fs::create_symlink(dir / "loop-a.pdf", dir / "loop-b.pdf");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "folder", dir / "folder.pdf");
  write(dir / "real.pdf", "%PDF-1.4");
  fs::create_symlink(dir / "real.pdf", dir / "link.pdf");

  auto got = collect();
  std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
  EXPECT_EQ(got, (std::vector{note(w, "link.pdf", E::created), note(w, "real.pdf", E::created)}));
  std::vector<std::string> previewed;
  for (const auto& row : FolderWatcherService::scanFolder(w, 100, platform::now())) {
    if (!row.metadata.name.starts_with("zz-")) previewed.push_back(row.metadata.name);
  }
  std::sort(previewed.begin(), previewed.end());
  EXPECT_EQ(previewed, (std::vector<std::string>{"link.pdf", "real.pdf"}));
}

// Past its limits a watch follows only part of its folder, and new files there
// are never reported: the host hears so once, with where the subfolders it
// watches end and how many files it does not follow.
TEST_F(FolderWatcher, WatchCutShortByItsLimitsIsToldOnceSayingWhatItLeavesOut) {
  for (std::size_t i = 0; i < FolderWatcherService::snapshotLimit + 10; ++i)
    write(dir / ("f-" + std::to_string(i)), "x");
  for (std::size_t i = 0; i <= FolderWatcherService::maxSubfolderWatches; ++i)
    fs::create_directory(dir / ("sub-" + std::to_string(i)));
  for (int i = 0; i < 5; ++i) write(dir / "sub-7" / ("in-sub-" + std::to_string(i)), "x");
  // The listing follows the folder's own order.
  std::vector<fs::path> files, folders;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    (entry.is_directory() ? folders : files).push_back(entry.path());
  }
  auto w = folderFlow(dir.path().string(), {E::modified}, true);
  syncAndSettle({w});

  auto told = problemsSoFar();
  ASSERT_EQ(told.size(), 2u);
  std::sort(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.reason < b.reason; });
  for (const auto& problem : told) {
    EXPECT_EQ(problem.file, dir.path());
    EXPECT_EQ(problem.workflowID, w.id);
  }
  EXPECT_EQ(told[0].reason, "has more than the 127 subfolders a watch follows");
  EXPECT_NE(told[0].consequence.find(folders[FolderWatcherService::maxSubfolderWatches].string() + " "),
            std::string::npos)
      << told[0].consequence;
  EXPECT_EQ(told[1].reason, "holds more than the 2000 files a watch follows");
  EXPECT_EQ(told[1].consequence, "The other 15 files in it now are not followed; changes to them are not reported.");

  std::ofstream(files.front(), std::ios::app) << "grown";
  awaitReportFor(files.front());
  settle();
  EXPECT_EQ(problemsSoFar().size(), 2u) << "told again at a later diff";
}

// The user's inotify watch limit, reached. In a user namespace of our own the
// limit that counts is the namespace's (/proc/sys/user/max_inotify_watches), so
// lowering it there takes no watch from anyone else. (Not
// /proc/sys/fs/inotify/max_user_watches: that is the machine's, and a process
// that is root outside the namespace changes it for everyone.)
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchUnderALowWatchLimit) {
  if (testsupport::readText("/proc/self/uid_map").find("4294967295") != std::string::npos) {
    GTEST_SKIP() << "not in a user namespace of its own";
  }
  auto setLimit = [](int watches) {
    std::ofstream("/proc/sys/user/max_inotify_watches") << watches;
    ASSERT_EQ(std::stoi(testsupport::readText("/proc/sys/user/max_inotify_watches")), watches);
  };
  testsupport::TempDir dir;
  // The watcher also watches the folders on the way to a watched folder: "/" and
  // each one down to `dir`, which both watches share.
  const int onTheWay = static_cast<int>(std::distance(dir.path().begin(), dir.path().end()));
  ASSERT_NO_FATAL_FAILURE(setLimit(3 + onTheWay));
  const fs::path plain = dir / "plain";
  const fs::path tree = dir / "tree";
  for (const char* sub : {"s1", "s2", "s3"}) fs::create_directories(tree / sub);
  fs::create_directories(plain);
  // Another program holds every watch the user may have.
  const int other = inotify_init1(IN_CLOEXEC);
  for (int i = 0; i < 3 + onTheWay; ++i) {
    const fs::path held = dir / ("h" + std::to_string(i));
    fs::create_directories(held);
    ASSERT_GE(inotify_add_watch(other, held.c_str(), IN_CREATE), 0);
  }
  ASSERT_LT(inotify_add_watch(other, dir.path().c_str(), IN_CREATE), 0);
  ASSERT_EQ(errno, ENOSPC);

  FolderWatcherService service(kDebounce, kCooldown);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<FolderWatchNotification> seen;
  std::vector<FlowProblem> problems;
  service.setEventHandler([&](const FolderWatchNotification& n) {
    std::lock_guard guard(mutex);
    seen.push_back(n);
    arrived.notify_all();
  });
  service.setProblemHandler([&](const FlowProblem& problem) {
    std::lock_guard guard(mutex);
    problems.push_back(problem);
  });
  auto syncAndSettle = [&](const std::vector<FlowWorkflow>& workflows) {
    service.sync(workflows, false);
    std::promise<void> done;
    service.post([&] { done.set_value(); });
    done.get_future().wait();
  };
  auto reported = [&](const fs::path& path) {
    std::unique_lock guard(mutex);
    return arrived.wait_for(guard, 10s, [&] {
      return std::any_of(seen.begin(), seen.end(), [&](const auto& n) { return n.fileURL == path; });
    });
  };
  auto problemsSoFar = [&] {
    std::lock_guard guard(mutex);
    return problems;
  };

  auto watchPlain = folderFlow(plain.string(), {E::created});
  syncAndSettle({watchPlain});
  EXPECT_FALSE(service.isWatching(watchPlain.id));
  EXPECT_EQ(service.activeWatcherCount(), 0u);
  auto told = problemsSoFar();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].file, plain);
  EXPECT_EQ(told[0].workflowID, watchPlain.id);
  EXPECT_EQ(told[0].reason, "cannot be watched: the user's limit of inotify watches is reached");

  write(plain / "meanwhile.txt", "m");
  syncAndSettle({watchPlain});
  EXPECT_FALSE(service.isWatching(watchPlain.id));
  EXPECT_EQ(problemsSoFar().size(), 1u) << "told again while nothing changed";

  ::close(other);  // the other program ends
  syncAndSettle({watchPlain});
  EXPECT_TRUE(service.isWatching(watchPlain.id));
  EXPECT_TRUE(reported(plain / "meanwhile.txt")) << "a file made while the folder was not watched";
  write(plain / "later.txt", "l");
  EXPECT_TRUE(reported(plain / "later.txt"));

  // Room for two more watches: the tree's folder and one of its three subfolders.
  auto watchTree = folderFlow(tree.string(), {E::created}, true);
  syncAndSettle({watchPlain, watchTree});
  EXPECT_TRUE(service.isWatching(watchTree.id));
  told = problemsSoFar();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].file, tree);
  EXPECT_EQ(told[1].reason, "is watched only in part: the user's limit of inotify watches is reached");
  fs::path unwatched;
  for (const char* sub : {"s1", "s2", "s3"}) {
    if (told[1].consequence.starts_with("Changes in " + (tree / sub).string() + " ")) unwatched = tree / sub;
  }
  ASSERT_FALSE(unwatched.empty()) << told[1].consequence;

  // With watches to spare again, the next sync watches the rest: a file made in
  // the subfolder that had none is reported without any other change.
  ASSERT_NO_FATAL_FAILURE(setLimit(16 + onTheWay));
  syncAndSettle({watchPlain, watchTree});
  write(unwatched / "new.txt", "n");
  EXPECT_TRUE(reported(unwatched / "new.txt"));
  EXPECT_EQ(problemsSoFar().size(), 2u);
}

// Runs a child entry point in a user namespace of its own (`unshare -Ur`), and a
// mount namespace too with unshareFlags "-Urm".
void runInNamespace(const std::string& entryPoint, const std::string& unshareFlags) {
  if (testsupport::commandOutput("unshare " + unshareFlags + " true 2>/dev/null && echo ok") != "ok\n") {
    GTEST_SKIP() << "no namespace can be made here with unshare " << unshareFlags;
  }
  const auto arguments = testsupport::childEntryArguments(entryPoint);
  const std::string output = testsupport::commandOutput("unshare " + unshareFlags + " '" + arguments[0] + "' " +
                                                        arguments[1] + " 2>&1; echo \"exit $?\"");
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
  EXPECT_TRUE(output.ends_with("exit 0\n")) << output;
}

// Another program takes every inotify watch the user has left, making folders
// under `place` to hold them. Freed watches come back to the user a moment after
// their folder goes, so with `atLeast` it waits (a bounded time) for that many.
int holdEveryWatchLeft(const fs::path& place, int other = -1, int atLeast = 0) {
  static int made = 0;
  if (other < 0) other = inotify_init1(IN_CLOEXEC);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (int held = 0; held < 10000;) {
    const fs::path folder = place / ("held-" + std::to_string(++made));
    fs::create_directories(folder);
    if (inotify_add_watch(other, folder.c_str(), IN_CREATE) >= 0) {
      ++held;
      continue;
    }
    EXPECT_EQ(errno, ENOSPC);
    if (held >= atLeast || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(5ms);
  }
  return other;
}

// At the watch limit, a watch that cannot be set is told once and tried again by
// itself: the wait for a folder not yet made, and a watched folder deleted and
// made again while another program holds the watch it had. Once watches are free,
// each is watched with no sync, and the files made meanwhile are reported.
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchTakenUpAgainAfterTheWatchLimit) {
  if (testsupport::readText("/proc/self/uid_map").find("4294967295") != std::string::npos) {
    GTEST_SKIP() << "not in a user namespace of its own";
  }
  std::ofstream("/proc/sys/user/max_inotify_watches") << 40;
  ASSERT_EQ(std::stoi(testsupport::readText("/proc/sys/user/max_inotify_watches")), 40);
  testsupport::TempDir dir;
  testsupport::TempDir held;
  const fs::path folder = dir / "later" / "w";
  WatchProbe probe;
  int other = holdEveryWatchLeft(held.path());
  auto w = folderFlow(folder.string(), {E::created});
  probe.syncAndSettle({w});
  auto told = probe.awaitProblem("cannot be followed: the user's limit of inotify watches is reached");
  ASSERT_TRUE(told) << "the wait for the folder was never told";
  EXPECT_EQ(told->file, folder);
  EXPECT_EQ(told->workflowID, w.id);

  ::close(other);
  fs::create_directories(folder);
  write(folder / "first.txt", "1");
  EXPECT_TRUE(testsupport::eventually([&] { return probe.service.isWatching(w.id); }, 10s));
  EXPECT_EQ(probe.collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "first.txt"}}));

  other = holdEveryWatchLeft(held.path());
  fs::remove_all(folder);
  EXPECT_TRUE(probe.awaitProblem("no longer leads to a folder"));
  holdEveryWatchLeft(held.path(), other, 1);  // the watch the folder had
  fs::create_directories(folder);
  write(folder / "second.txt", "2");
  told = probe.awaitProblem("cannot be watched: the user's limit of inotify watches is reached");
  ASSERT_TRUE(told) << "the folder made again was never told";
  EXPECT_EQ(told->file, folder);
  EXPECT_FALSE(probe.service.isWatching(w.id));

  ::close(other);
  EXPECT_TRUE(testsupport::eventually([&] { return probe.service.isWatching(w.id); }, 10s));
  EXPECT_EQ(probe.awaitReportFor(folder / "second.txt"),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "second.txt"}}));
  write(folder / "third.txt", "3");
  EXPECT_EQ(probe.collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "third.txt"}}));
}

TEST(FolderWatcherWatchLimit, WatchThatCannotBeSetIsToldAndTakenUpOnceWatchesAreFree) {
  runInNamespace("FolderWatchTakenUpAgainAfterTheWatchLimit", "-Ur");
}

TEST(FolderWatcherWatchLimit, FolderThatCannotBeWatchedIsToldAndWatchedAtTheNextSync) {
  runInNamespace("FolderWatchUnderALowWatchLimit", "-Ur");
}

// A watch stays on the folder its path leads to. When a link on the path is
// re-pointed, the next sync, or the next change seen in the old folder, moves the
// watch to the folder the path leads to now and tells the host; the files
// already there are no news, the files made there afterwards are.
TEST_F(FolderWatcher, WatchFollowsALinkRePointedToAnotherFolder) {
  for (bool bySync : {true, false}) {
    SCOPED_TRACE(bySync ? "noticed at a sync" : "noticed at a change in the old folder");
    testsupport::TempDir root;
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    write(root / "one" / "old-one.txt", "1");
    write(root / "two" / "old-two.txt", "2");
    const fs::path current = root / "current";
    fs::create_directory_symlink(root / "one", current);
    auto w = folderFlow(current.string(), {E::created, E::modified});
    syncAndSettle({w});
    ASSERT_TRUE(service.isWatching(w.id));

    fs::create_directory_symlink(root / "two", root / "current.new");  // as `ln -sfn two current` does
    fs::rename(root / "current.new", current);
    if (bySync) {
      syncAndSettle({w});
    } else {
      write(root / "one" / "poke.txt", "p");
    }
    const auto told = awaitProblem("now leads to another folder");
    ASSERT_TRUE(told);
    EXPECT_EQ(told->file, current);
    EXPECT_EQ(told->workflowID, w.id);
    EXPECT_TRUE(service.isWatching(w.id));
    write(current / "new.txt", "n");
    EXPECT_EQ(collect(current),
              (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = current / "new.txt"}}));
    {
      std::lock_guard guard(mutex);
      problems.clear();
    }
  }
}

// A watch named by a path relative to the working folder is on the folder that
// path named when the watch started: its reports carry absolute paths, and a
// later change of the working folder, and the syncs after it, leave it there.
TEST_F(FolderWatcher, ARelativePathStaysOnTheFolderItNamedWhenTheWatchStarted) {
  const testsupport::ScopedCurrentFolder restore(fs::current_path());
  for (const std::string name : {"w", "./w/", "x/../w"}) {
    SCOPED_TRACE(name);
    testsupport::TempDir root;
    for (const char* place : {"one", "two"}) {
      fs::create_directories(root / place / "w");
      fs::create_directories(root / place / "x");
    }
    const fs::path watched = root / "one" / "w";
    fs::current_path(root / "one");
    auto w = folderFlow(name, {E::created});
    syncAndSettle({w});
    ASSERT_TRUE(service.isWatching(w.id));
    write(watched / "r.txt", "r");
    EXPECT_EQ(collect(watched),
              (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = watched / "r.txt"}}));

    fs::current_path(root / "two");
    syncAndSettle({w});
    write(root / "two" / "w" / "elsewhere.txt", "e");
    write(watched / "after.txt", "a");
    EXPECT_EQ(collect(watched),
              (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = watched / "after.txt"}}));
    EXPECT_TRUE(problemsSoFar().empty()) << problemsSoFar().front().description();
    syncAndSettle({});
  }
}

// A change above the watched folder changes where its path leads: a folder on
// the way renamed, a link on the way deleted or re-pointed. Each is heard when it
// happens, with no sync and no change in the folder watched; the host is told as
// for the folder itself, and the watch follows the path.
TEST_F(FolderWatcher, AFolderAboveRenamedEndsTheWatchAndANewOneIsWatched) {
  const fs::path folder = dir / "p" / "w";
  fs::create_directories(folder);
  write(folder / "old.txt", "o");
  auto w = folderFlow(folder.string(), {E::created});
  syncAndSettle({w});
  ASSERT_TRUE(service.isWatching(w.id));

  fs::rename(dir / "p", dir / "p2");
  const auto told = awaitProblem("no longer leads to a folder");
  ASSERT_TRUE(told);
  EXPECT_EQ(told->file, folder);
  EXPECT_TRUE(testsupport::eventually([&] { return !service.isWatching(w.id); }, 10s));

  fs::create_directories(folder);
  write(folder / "new.txt", "n");
  EXPECT_TRUE(testsupport::eventually([&] { return service.isWatching(w.id); }, 10s));
  EXPECT_EQ(collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "new.txt"}}));
  write(dir / "p2" / "w" / "elsewhere.txt", "e");  // the folder moved away is no longer heard
  EXPECT_TRUE(collect(folder).empty());
}

TEST_F(FolderWatcher, ALinkOnThePathDeletedOrRePointedIsHeardAtOnce) {
  for (bool rePoint : {false, true}) {
    SCOPED_TRACE(rePoint ? "link re-pointed" : "link deleted");
    testsupport::TempDir root;
    for (const char* target : {"one", "two"}) fs::create_directories(root / target / "inbox");
    write(root / "two" / "inbox" / "old-two.txt", "2");
    const fs::path link = root / "current";
    const fs::path path = link / "inbox";
    fs::create_directory_symlink(root / "one", link);
    auto w = folderFlow(path.string(), {E::created});
    syncAndSettle({w});
    ASSERT_TRUE(service.isWatching(w.id));

    if (rePoint) {
      fs::create_directory_symlink(root / "two", root / "current.new");  // as `ln -sfn two current` does
      fs::rename(root / "current.new", link);
      const auto told = awaitProblem("now leads to another folder");
      ASSERT_TRUE(told);
      EXPECT_EQ(told->file, path);
      EXPECT_TRUE(service.isWatching(w.id));
    } else {
      fs::remove(link);
      const auto told = awaitProblem("no longer leads to a folder");
      ASSERT_TRUE(told);
      EXPECT_EQ(told->file, path);
      EXPECT_TRUE(testsupport::eventually([&] { return !service.isWatching(w.id); }, 10s));
      fs::create_directory_symlink(root / "two", link);
      EXPECT_TRUE(testsupport::eventually([&] { return service.isWatching(w.id); }, 10s));
    }
    write(path / "new.txt", "n");
    EXPECT_EQ(collect(path), (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = path / "new.txt"}}));
    std::lock_guard guard(mutex);
    problems.clear();
  }
}

// A change of the path that a script makes, followed at once by a file made (or
// moved) into the folder the path leads to now, before the watch can look: what
// came after the change is news; what that folder held before, and what is made
// in the old folder, is not.
struct PathChange {
  std::string name;
  std::string watched;  // below the round's folder
  std::function<void(const fs::path& root)> prepare;
  std::function<void(const fs::path& root)> change;
  std::vector<std::string> expected;  // below the watched folder
};

std::vector<PathChange> pathChanges() {
  auto folderWithOld = [](const fs::path& folder, const std::string& old) {
    fs::create_directories(folder);
    write(folder / old, "o");
  };
  return {
      {"a folder above renamed and made again (mv p p.old; mkdir -p p/w; touch p/w/f.txt)",
       "p/w",
       [=](const fs::path& r) { folderWithOld(r / "p" / "w", "old.txt"); },
       [](const fs::path& r) {
         fs::rename(r / "p", r / "p.old");
         write(r / "p.old" / "w" / "in-the-old-folder.txt", "x");
         fs::create_directories(r / "p" / "w");
         write(r / "p" / "w" / "f.txt", "f");
       },
       {"f.txt"}},
      {"the watched folder renamed and made again",
       "p/w",
       [=](const fs::path& r) { folderWithOld(r / "p" / "w", "old.txt"); },
       [](const fs::path& r) {
         fs::rename(r / "p" / "w", r / "p" / "w.old");
         fs::create_directory(r / "p" / "w");
         write(r / "p" / "w" / "f.txt", "f");
       },
       {"f.txt"}},
      {"a file moved into a folder made anew above",
       "p/w",
       [=](const fs::path& r) {
         folderWithOld(r / "p" / "w", "old.txt");
         write(r / "moved.txt", "m");
       },
       [](const fs::path& r) {
         fs::rename(r / "p", r / "p.old");
         fs::create_directories(r / "p" / "w");
         fs::rename(r / "moved.txt", r / "p" / "w" / "moved.txt");
       },
       {"moved.txt"}},
      {"a link on the way re-pointed (ln -sfn r2 L; touch L/w/f.txt)",
       "L/w",
       [=](const fs::path& r) {
         folderWithOld(r / "r1" / "w", "old-1.txt");
         folderWithOld(r / "r2" / "w", "old-2.txt");
         fs::create_directory_symlink("r1", r / "L");
       },
       [](const fs::path& r) {
         fs::create_directory_symlink("r2", r / "L.new");
         fs::rename(r / "L.new", r / "L");
         write(r / "L" / "w" / "f.txt", "f");
       },
       {"f.txt"}},
      {"a file moved into the folder a re-pointed link leads to",
       "L/w",
       [=](const fs::path& r) {
         folderWithOld(r / "r1" / "w", "old-1.txt");
         folderWithOld(r / "r2" / "w", "old-2.txt");
         fs::create_directory_symlink("r1", r / "L");
         write(r / "moved.txt", "m");
       },
       [](const fs::path& r) {
         fs::create_directory_symlink("r2", r / "L.new");
         fs::rename(r / "L.new", r / "L");
         fs::rename(r / "moved.txt", r / "L" / "w" / "moved.txt");
       },
       {"moved.txt"}},
      {"a folder made before moved in above",
       "p/w",
       [=](const fs::path& r) {
         folderWithOld(r / "p" / "w", "old.txt");
         folderWithOld(r / "q" / "w", "old-q.txt");
       },
       [](const fs::path& r) {
         fs::rename(r / "p", r / "p.old");
         fs::rename(r / "q", r / "p");
         write(r / "p" / "w" / "f.txt", "f");
       },
       {"f.txt"}},
  };
}

// What the watches of `probe` reported, by workflow, up to a new file made in
// each of `folders` (left out).
std::map<platform::UUID, std::vector<FolderWatchNotification>> reportsUpToMarkers(
    WatchProbe& probe, const std::vector<fs::path>& folders) {
  std::vector<fs::path> markers;
  for (const auto& folder : folders) markers.push_back(probe.makeMarker(folder, E::created));
  const bool reported = probe.awaitSeen([&](const auto& all) {
    return std::all_of(markers.begin(), markers.end(), [&](const fs::path& marker) {
      return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == marker; });
    });
  });
  probe.settle();
  std::lock_guard guard(probe.mutex);
  for (const auto& marker : markers) {
    EXPECT_TRUE(reported ||
                std::any_of(probe.seen.begin(), probe.seen.end(), [&](const auto& n) { return n.fileURL == marker; }))
        << "the marker " << marker << " was never reported";
  }
  std::map<platform::UUID, std::vector<FolderWatchNotification>> byWorkflow;
  for (auto& n : std::exchange(probe.seen, {})) {
    if (!n.fileURL.filename().string().starts_with("zz-")) byWorkflow[n.workflowID].push_back(std::move(n));
  }
  return byWorkflow;
}

// Makes every change of pathChanges() at once, each in a folder of its own under
// `place` with a watch of its own, `rounds` times. The folders are prepared
// first, in an earlier second of the clock than any watch looks at them: some
// file systems keep change times in whole seconds only. A file made just before
// a watch begins is no news, whatever second it is in.
void changePathsInRounds(WatchProbe& probe, const fs::path& place, int rounds) {
  const std::vector<PathChange> changes = pathChanges();
  std::vector<std::vector<fs::path>> roots(static_cast<std::size_t>(rounds));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
      roots[round].push_back(place / ("round-" + std::to_string(round) + "-" + std::to_string(i)));
      changes[i].prepare(roots[round].back());
    }
  }
  const std::int64_t second = 1'000'000'000;
  const std::int64_t prepared = FolderListing::birthClockNow() / second;
  while (FolderListing::birthClockNow() / second == prepared) std::this_thread::sleep_for(10ms);

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<FlowWorkflow> workflows;
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      paths.push_back(roots[round][i] / changes[i].watched);
      write(paths.back() / "just-before-the-watch.txt", "j");
      workflows.push_back(folderFlow(paths.back().string(), {E::created}));
    }
    probe.syncAndSettle(workflows);
    for (const auto& w : workflows) ASSERT_TRUE(probe.service.isWatching(w.id));
    EXPECT_TRUE(reportsUpToMarkers(probe, paths).empty()) << "files there before the watch began";

    for (std::size_t i = 0; i < changes.size(); ++i) changes[i].change(roots[round][i]);
    // A marker made now would be made right after the change too: the news are
    // awaited first, then a marker shows that nothing more comes.
    std::vector<fs::path> news;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      for (const auto& name : changes[i].expected) news.push_back(paths[i] / name);
    }
    probe.awaitSeen([&](const auto& all) {
      return std::all_of(news.begin(), news.end(), [&](const fs::path& file) {
        return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == file; });
      });
    });
    auto got = reportsUpToMarkers(probe, paths);
    for (std::size_t i = 0; i < changes.size(); ++i) {
      SCOPED_TRACE(changes[i].name);
      std::vector<FolderWatchNotification> expected;
      for (const auto& name : changes[i].expected) {
        expected.push_back({.workflowID = workflows[i].id, .fileURL = paths[i] / name});
      }
      auto& reported = got[workflows[i].id];
      std::sort(reported.begin(), reported.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
      EXPECT_EQ(reported, expected);
    }
    probe.syncAndSettle({});
    for (const auto& root : roots[round]) fs::remove_all(root);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(FolderWatcherPathChanges, AFileMadeRightAfterThePathChangedIsNews) {
  testsupport::TempDir place;
  WatchProbe probe;
  changePathsInRounds(probe, place.path(), 20);
}

// A script that renames the watched folder (or the one above it) away and makes
// it again, a hundred times in a burst: the host hears of it as the path
// settles, at most once a debounce period while the burst lasts, not once for
// each rename, and hears last where the path leads now; the watch is there.
TEST(FolderWatcherPathChanges, ABurstOfChangesIsToldAsThePathSettles) {
  struct Burst {
    std::string name;
    std::function<void(const fs::path& root, const std::string& suffix)> step;
  };
  const std::vector<Burst> bursts{
      {"the watched folder renamed and made again",
       [](const fs::path& r, const std::string& suffix) {
         fs::rename(r / "p" / "w", r / "p" / ("w." + suffix));
         fs::create_directory(r / "p" / "w");
       }},
      {"the folder above renamed and made again",
       [](const fs::path& r, const std::string& suffix) {
         fs::rename(r / "p", r / ("p." + suffix));
         fs::create_directories(r / "p" / "w");
       }},
  };
  const std::chrono::duration<double> debounce(0.5);
  for (const auto& burst : bursts) {
    SCOPED_TRACE(burst.name);
    testsupport::TempDir root;
    const fs::path path = root / "p" / "w";
    fs::create_directories(path);
    WatchProbe probe(debounce.count());
    auto w = folderFlow(path.string(), {E::created});
    probe.syncAndSettle({w});
    ASSERT_TRUE(probe.service.isWatching(w.id));

    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) burst.step(root.path(), std::to_string(i));
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
          const auto told = probe.problemsSoFar();
          return !told.empty() && told.back().reason == "now leads to another folder";
        },
        10s))
        << "never told last that the path leads to another folder";
    write(path / "after.txt", "a");
    EXPECT_EQ(probe.collect(path),
              (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = path / "after.txt"}}));
    const auto told = probe.problemsSoFar();
    EXPECT_LE(static_cast<double>(told.size()), 3 + took / debounce)
        << "told " << told.size() << " times in a burst of " << std::chrono::duration<double>(took).count() << " s";
  }
}

// Mounts change where a path leads without any event in the folders watched. In
// a user and mount namespace of our own: a bind mount removed from under the
// path, a tmpfs mounted over it, a lazy unmount while a file on the mount is
// held open. Each time the watch moves to the folder the path shows now, with
// no sync: its old files are no news, a file made there is.
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchFollowsMounts) {
  testsupport::TempDir dir;
  if (::mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  ASSERT_EQ(::umount(dir.path().c_str()), 0);
  enum class Change { bindRemoved, tmpfsOver, lazyUnmount };
  for (Change change : {Change::bindRemoved, Change::tmpfsOver, Change::lazyUnmount}) {
    SCOPED_TRACE(static_cast<int>(change));
    testsupport::TempDir place;
    const fs::path path = place / "watched";
    const fs::path source = place / "source";
    fs::create_directories(path);
    fs::create_directories(source);
    write(path / "under-old.txt", "u");
    write(source / "source-old.txt", "s");
    int held = -1;
    if (change == Change::bindRemoved) {
      ASSERT_EQ(::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0);
    } else if (change == Change::lazyUnmount) {
      ASSERT_EQ(::mount("none", path.c_str(), "tmpfs", 0, nullptr), 0);
      write(path / "mounted-old.txt", "m");
      held = ::open((path / "mounted-old.txt").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0);
    }
    WatchProbe probe;
    auto w = folderFlow(path.string(), {E::created, E::modified});
    probe.syncAndSettle({w});
    ASSERT_TRUE(probe.service.isWatching(w.id));

    if (change == Change::tmpfsOver) {
      ASSERT_EQ(::mount("none", path.c_str(), "tmpfs", 0, nullptr), 0);
    } else {
      ASSERT_EQ(::umount2(path.c_str(), change == Change::lazyUnmount ? MNT_DETACH : 0), 0);
    }
    const auto told = probe.awaitProblem("now leads to another folder");
    ASSERT_TRUE(told);
    EXPECT_EQ(told->file, path);
    EXPECT_TRUE(probe.service.isWatching(w.id));
    write(path / "new.txt", "n");
    EXPECT_EQ(probe.collect(path),
              (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = path / "new.txt"}}));
    if (held >= 0) ::close(held);
    if (change == Change::tmpfsOver) ::umount2(path.c_str(), MNT_DETACH);
  }
}

// A watched folder on a mount that goes away: the watch ends and the host hears
// so once; when the mount is back with the folder, the watch is taken up again by
// itself and reports what was made there.
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchOnAMountThatGoesAndComesBack) {
  testsupport::TempDir dir;
  const fs::path mountPoint = dir / "mnt";
  const fs::path folder = mountPoint / "inbox";
  fs::create_directories(mountPoint);
  if (::mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  fs::create_directories(folder);
  write(folder / "old.txt", "o");
  WatchProbe probe;
  auto w = folderFlow(folder.string(), {E::created});
  probe.syncAndSettle({w});
  ASSERT_TRUE(probe.service.isWatching(w.id));

  ASSERT_EQ(::umount(mountPoint.c_str()), 0);
  EXPECT_TRUE(testsupport::eventually([&] { return !probe.service.isWatching(w.id); }, 10s));
  EXPECT_TRUE(probe.awaitProblem("no longer leads to a folder"));

  ASSERT_EQ(::mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr), 0);
  fs::create_directories(folder);
  write(folder / "back.txt", "b");
  EXPECT_TRUE(testsupport::eventually([&] { return probe.service.isWatching(w.id); }, 10s));
  EXPECT_EQ(probe.collect(folder),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = folder / "back.txt"}}));
  EXPECT_EQ(probe.problemsSoFar().size(), 1u) << "the end of the watch is told once";
  ::umount2(mountPoint.c_str(), MNT_DETACH);
}

// Mounts made and removed over the watched folder and over the folder above it,
// in a user and mount namespace of our own. The host is told what happened, once
// each time; while the path leads to a folder the watch is on it: a file made
// there is reported, the files that folder held before are not.
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchToldOfMountsOverItsPath) {
  {
    testsupport::TempDir probe;
    if (::mount("none", probe.path().c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
    ::umount(probe.path().c_str());
  }
  const std::string another = "now leads to another folder";
  const std::string none = "no longer leads to a folder";
  auto mountTmpfs = [](const fs::path& at) { ASSERT_EQ(::mount("none", at.c_str(), "tmpfs", 0, nullptr), 0) << at; };
  auto unmount = [](const fs::path& at) { ASSERT_EQ(::umount(at.c_str()), 0) << at; };
  struct Step {
    std::string name;
    std::function<void(const fs::path& place)> act;
    std::string told;  // the one problem told; empty: none
    bool leadsToAFolder = true;
  };
  struct Scenario {
    std::string name;
    std::vector<Step> steps;
  };
  // "staging" is a tmpfs holding a folder w with an old file, made before the
  // watch begins; moved whole over p, it is unmounted from there.
  const std::vector<Scenario> scenarios{
      {"over the watched folder",
       {{"a tmpfs mounted over it", [&](const fs::path& place) { mountTmpfs(place / "p" / "w"); }, another},
        {"the tmpfs unmounted", [&](const fs::path& place) { unmount(place / "p" / "w"); }, another}}},
      {"over the folder above, with a watched folder on the mount",
       {{"a tmpfs moved over it",
         [&](const fs::path& place) {
           ASSERT_EQ(::mount((place / "staging").c_str(), (place / "p").c_str(), nullptr, MS_MOVE, nullptr), 0);
         },
         another},
        {"the tmpfs unmounted", [&](const fs::path& place) { unmount(place / "p"); }, another}}},
      {"over the folder above, with no watched folder on the mount",
       {{"a tmpfs mounted over it", [&](const fs::path& place) { mountTmpfs(place / "p"); }, none, false},
        {"the tmpfs unmounted", [&](const fs::path& place) { unmount(place / "p"); }, ""}}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    testsupport::TempDir place;
    const fs::path path = place / "p" / "w";
    fs::create_directories(path);
    write(path / "old.txt", "o");
    fs::create_directories(place / "staging");
    mountTmpfs(place / "staging");
    fs::create_directories(place / "staging" / "w");
    write(place / "staging" / "w" / "on-the-mount.txt", "m");
    WatchProbe probe;
    auto w = folderFlow(path.string(), {E::created});
    probe.syncAndSettle({w});
    ASSERT_TRUE(probe.service.isWatching(w.id));
    EXPECT_TRUE(probe.collect(path).empty());
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      SCOPED_TRACE(step.name);
      ASSERT_NO_FATAL_FAILURE(step.act(place.path()));
      if (!step.told.empty()) {
        EXPECT_TRUE(probe.awaitProblem(step.told)) << "never told: " << step.told;
      }
      if (step.leadsToAFolder) {
        EXPECT_TRUE(testsupport::eventually([&] { return probe.service.isWatching(w.id); }, 10s));
        const fs::path made = path / ("new-" + std::to_string(i) + ".txt");
        write(made, "n");
        EXPECT_EQ(probe.collect(path), (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = made}}));
      } else {
        EXPECT_TRUE(testsupport::eventually([&] { return !probe.service.isWatching(w.id); }, 10s));
        probe.settle();
      }
      std::vector<std::string> told;
      for (const auto& problem : probe.problemsSoFar()) told.push_back(problem.reason);
      EXPECT_EQ(told, step.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.told});
      std::lock_guard guard(probe.mutex);
      probe.problems.clear();
    }
    ::umount2((place / "staging").c_str(), MNT_DETACH);
  }
}

TEST(FolderWatcherMounts, WatchFollowsMountsMadeAndRemovedOnItsPath) {
  runInNamespace("FolderWatchFollowsMounts", "-Urm");
}

TEST(FolderWatcherMounts, WatchOnAMountThatGoesIsToldAndTakenUpWhenItIsBack) {
  runInNamespace("FolderWatchOnAMountThatGoesAndComesBack", "-Urm");
}

TEST(FolderWatcherMounts, HostIsToldWhatAMountOverThePathDid) {
  runInNamespace("FolderWatchToldOfMountsOverItsPath", "-Urm");
}

// A file system that keeps no birth times (ext4 made with 128-byte inodes, as
// old installs and small images are) hands a freed serial number to the next new
// file at once, and the number alone tells nothing: a file deleted and another
// made is a new file, while a file or folder moved within the watch is renamed.
// In a mount namespace of our own, on a loop-mounted image.
// Mounts, at `mountPoint`, an ext4 image made in `dir` with 128-byte inodes,
// which keep no birth times. Returns why it cannot be done here; empty once done.
std::string mountWithoutBirthTimes(const fs::path& dir, const fs::path& mountPoint) {
  const fs::path image = dir / "ext4.img";
  fs::create_directories(mountPoint);
  { std::ofstream(image, std::ios::binary); }
  fs::resize_file(image, 16 << 20);
  if (testsupport::commandOutput("mkfs.ext4 -q -F -I 128 '" + image.string() + "' >/dev/null 2>&1 && echo ok") !=
      "ok\n") {
    return "mkfs.ext4 cannot make an image here";
  }
  const std::string mounted = testsupport::commandOutput("mount -o loop '" + image.string() + "' '" +
                                                         mountPoint.string() + "' 2>&1 && echo ok");
  if (!mounted.ends_with("ok\n")) return "no loop device can be mounted here: " + mounted;
  write(mountPoint / "probe", "p");
  struct statx info {};
  if (::statx(AT_FDCWD, (mountPoint / "probe").c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME)) {
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    return "this kernel reports birth times on ext4 with 128-byte inodes";
  }
  return {};
}

TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchWithoutBirthTimes) {
  testsupport::TempDir dir;
  const fs::path mountPoint = dir / "mnt";
  if (const std::string why = mountWithoutBirthTimes(dir.path(), mountPoint); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::string name;
    std::vector<E> events;
    bool recursive;
    std::function<void(const fs::path&)> change;
    std::vector<std::pair<std::string, E>> expected;
  };
  const std::vector<Case> cases{
      {"a file deleted and another made on its serial number",
       {E::created},
       false,
       [](const fs::path& w) {
         fs::remove(w / "a.txt");
         write(w / "b.txt", "second");
       },
       {{"b.txt", E::created}}},
      {"the same with renames subscribed",
       {E::created, E::renamed},
       false,
       [](const fs::path& w) {
         fs::remove(w / "a.txt");
         write(w / "b.txt", "second");
       },
       {{"b.txt", E::created}}},
      {"a file renamed",
       {E::created, E::renamed},
       false,
       [](const fs::path& w) { fs::rename(w / "a.txt", w / "z.txt"); },
       {{"z.txt", E::renamed}}},
      {"a file renamed twice",
       {E::created, E::renamed},
       false,
       [](const fs::path& w) {
         fs::rename(w / "a.txt", w / "y.txt");
         fs::rename(w / "y.txt", w / "z.txt");
       },
       {{"z.txt", E::renamed}}},
      {"a subfolder renamed",
       {E::created, E::renamed},
       true,
       [](const fs::path& w) { fs::rename(w / "sub", w / "moved"); },
       {{"moved/s.txt", E::renamed}}},
      {"a file deleted and another made in a subfolder",
       {E::created},
       true,
       [](const fs::path& w) {
         fs::remove(w / "sub" / "s.txt");
         write(w / "sub" / "t.txt", "second");
       },
       {{"sub/t.txt", E::created}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path w = mountPoint / "w";
    fs::remove_all(w);
    fs::create_directories(w / "sub");
    write(w / "a.txt", "first");
    write(w / "sub" / "s.txt", "first");
    WatchProbe::prepareMarkers(w);
    WatchProbe probe;
    auto flow = folderFlow(w.string(), c.events, c.recursive);
    probe.syncAndSettle({flow});
    ASSERT_TRUE(probe.service.isWatching(flow.id));
    c.change(w);
    std::vector<FolderWatchNotification> expected;
    for (const auto& [name, event] : c.expected)
      expected.push_back({.workflowID = flow.id, .fileURL = w / name, .event = event});
    EXPECT_EQ(probe.collect(w), expected);
  }
  ::umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(FolderWatcherWithoutBirthTimes, ASerialNumberAloneIsNoRename) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  runInNamespace("FolderWatchWithoutBirthTimes", "-m");
}

// Where no births are kept, what came after the path changed is news all the
// same: in a folder made since (heard being made, or one on the way to it), and
// in a folder that was there before, as its change times (whole seconds here)
// tell; the files that folder held before are not.
TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchPathChangesWithoutBirthTimes) {
  testsupport::TempDir dir;
  const fs::path mountPoint = dir / "mnt";
  if (const std::string why = mountWithoutBirthTimes(dir.path(), mountPoint); !why.empty()) GTEST_SKIP() << why;
  {
    WatchProbe probe;
    changePathsInRounds(probe, mountPoint, 20);
  }
  ::umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(FolderWatcherWithoutBirthTimes, AFileMadeRightAfterThePathChangedIsNews) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  runInNamespace("FolderWatchPathChangesWithoutBirthTimes", "-m");
}

// An old folder swapped in at the watched path (mv p gone; mv alt p). What came
// into it after the watch last looked is news; the files it held before are not,
// whatever was changed about them since, where the file system keeps birth
// times. Where it keeps none only change times tell, so a file changed since is
// reported too, and the host is told that old files may be among the reported.
// A file moved in keeps its old birth: its change time, and its folder's, tell.
struct SwapIn {
  std::string name;
  std::function<void(const fs::path& alt, const fs::path& outside)> change;
  std::vector<std::string> reported;  // where births are kept
  std::vector<std::string> reportedWithoutBirths;
  bool toldOldMayBeReportedWithBirths = false;  // where births are not kept, whenever one is reported
};

const std::string kOnlyWhatCameSince =
    "The watch has moved to the folder the path leads to now; files that were in it before the path changed are "
    "not reported, files that came since are.";
const std::string kOldMayBeReported =
    "The watch has moved to the folder the path leads to now; files that came since the path changed are reported, "
    "and files that were in it before may be reported too when they were changed since: only their change times "
    "tell them apart.";

std::vector<SwapIn> swapIns() {
  auto setTimes = [](const fs::path& file, timespec accessed, timespec modified) {
    const timespec times[2] = {accessed, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  };
  const timespec now{.tv_sec = 0, .tv_nsec = UTIME_NOW};
  const timespec keep{.tv_sec = 0, .tv_nsec = UTIME_OMIT};
  return {
      {"an old file's mode changed (chmod)",
       [](const fs::path& alt, const fs::path&) { fs::permissions(alt / "old.txt", fs::perms::owner_read); },
       {},
       {"old.txt"}},
      {"an old file's owner set (chown)",
       [](const fs::path& alt, const fs::path&) {
         ASSERT_EQ(::chown((alt / "old.txt").c_str(), ::getuid(), ::getgid()), 0);
       },
       {},
       {"old.txt"}},
      {"an old file's modification time set (touch -m)",
       [=](const fs::path& alt, const fs::path&) { setTimes(alt / "old.txt", keep, now); },
       {},
       {"old.txt"}},
      {"an old file's access time set (touch -a)",
       [=](const fs::path& alt, const fs::path&) { setTimes(alt / "old.txt", now, keep); },
       {},
       {"old.txt"}},
      {"nothing changed", [](const fs::path&, const fs::path&) {}, {}, {}},
      {"a file made in it",
       [](const fs::path& alt, const fs::path&) { write(alt / "made.txt", "m"); },
       {"made.txt"},
       {"made.txt"}},
      {"a file moved into it",
       [](const fs::path& alt, const fs::path& outside) { fs::rename(outside / "moved.txt", alt / "moved.txt"); },
       {"moved.txt"},
       {"moved.txt"},
       true},
  };
}

// Makes every change of swapIns() under `place`, each with a watch of its own.
void swapInOldFolders(const fs::path& place) {
  write(place / "birth-probe", "b");
  struct statx info {};
  ASSERT_EQ(::statx(AT_FDCWD, (place / "birth-probe").c_str(), 0, STATX_BTIME, &info), 0);
  const bool births = (info.stx_mask & STATX_BTIME) != 0;
  SCOPED_TRACE(births ? "birth times kept" : "no birth times");

  const std::vector<SwapIn> cases = swapIns();
  std::vector<fs::path> roots;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    roots.push_back(place / ("swap-" + std::to_string(i)));
    fs::create_directories(roots.back() / "p");
    fs::create_directories(roots.back() / "alt");
    fs::create_directories(roots.back() / "outside");
    write(roots.back() / "p" / "before.txt", "b");
    write(roots.back() / "alt" / "old.txt", "o");
    write(roots.back() / "alt" / "untouched.txt", "u");
    write(roots.back() / "outside" / "moved.txt", "m");
  }
  // Some file systems keep change times in whole seconds: the watches look
  // first in a later second than the files were made in.
  const std::int64_t second = 1'000'000'000;
  const std::int64_t prepared = FolderListing::birthClockNow() / second;
  while (FolderListing::birthClockNow() / second == prepared) std::this_thread::sleep_for(10ms);

  WatchProbe probe;
  std::vector<FlowWorkflow> workflows;
  std::vector<fs::path> paths;
  for (const auto& root : roots) {
    paths.push_back(root / "p");
    workflows.push_back(folderFlow(paths.back().string(), {E::created}));
  }
  probe.syncAndSettle(workflows);
  for (const auto& w : workflows) ASSERT_TRUE(probe.service.isWatching(w.id));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NO_FATAL_FAILURE(cases[i].change(roots[i] / "alt", roots[i] / "outside"));
  }
  for (const auto& root : roots) {
    fs::rename(root / "p", root / "gone");
    fs::rename(root / "alt", root / "p");
  }
  auto toldMoved = [&] {
    std::map<platform::UUID, FlowProblem> told;
    for (const auto& problem : probe.problemsSoFar()) {
      if (problem.reason == "now leads to another folder" && problem.workflowID) told[*problem.workflowID] = problem;
    }
    return told;
  };
  EXPECT_TRUE(testsupport::eventually([&] { return toldMoved().size() == cases.size(); }, 10s))
      << "not every watch was told it moved";
  auto got = reportsUpToMarkers(probe, paths);
  const auto told = toldMoved();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<FolderWatchNotification> expected;
    for (const auto& name : births ? cases[i].reported : cases[i].reportedWithoutBirths) {
      expected.push_back({.workflowID = workflows[i].id, .fileURL = paths[i] / name});
    }
    EXPECT_EQ(got[workflows[i].id], expected);
    const bool hedged = births ? cases[i].toldOldMayBeReportedWithBirths : !expected.empty();
    auto it = told.find(workflows[i].id);
    ASSERT_NE(it, told.end());
    EXPECT_EQ(it->second.consequence, hedged ? kOldMayBeReported : kOnlyWhatCameSince);
  }
}

TEST(FolderWatcherSwapIn, OnlyWhatCameSinceIsNewsAndTheHostIsToldWhatIsTrue) {
  testsupport::TempDir place;
  swapInOldFolders(place.path());
}

TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchSwapInOnTmpfs) {
  testsupport::TempDir dir;
  if (::mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  swapInOldFolders(dir.path());
  ::umount2(dir.path().c_str(), MNT_DETACH);
}

TEST(FolderWatcherSwapIn, OnTmpfs) { runInNamespace("FolderWatchSwapInOnTmpfs", "-Urm"); }

TESTSUPPORT_CHILD_ENTRY_POINT(FolderWatchSwapInWithoutBirthTimes) {
  testsupport::TempDir dir;
  const fs::path mountPoint = dir / "mnt";
  if (const std::string why = mountWithoutBirthTimes(dir.path(), mountPoint); !why.empty()) GTEST_SKIP() << why;
  swapInOldFolders(mountPoint);
  ::umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(FolderWatcherSwapIn, WithoutBirthTimes) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  runInNamespace("FolderWatchSwapInWithoutBirthTimes", "-m");
}

// In a folder of more files than a watch follows, files renamed from names past
// the followed ones are the same files: none is reported as created.
TEST_F(FolderWatcher, RenamesFromPastTheFollowedFilesAreNeverCreated) {
  for (int i = 0; i < 2500; ++i) write(dir / ("file-" + std::to_string(i) + ".txt"), "x");
  const auto followedBefore =
      FolderWatcherService::enumerateFiles(dir.path(), false, FolderWatcherService::snapshotLimit);
  const std::set<fs::path> followed(followedBefore.begin(), followedBefore.end());
  auto w = folderFlow(dir.path().string(), {E::created, E::modified, E::renamed});
  syncAndSettle({w});

  std::set<fs::path> renamed;
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (followed.contains(entry.path())) continue;
    const fs::path to = dir / ("renamed-" + std::to_string(n) + ".txt");
    fs::rename(entry.path(), to);
    renamed.insert(to);
    if (++n == 300) break;
  }
  // A file followed before and after, and never renamed, marks the end of what
  // the renames set off.
  fs::path marker;
  for (const auto& path :
       FolderWatcherService::enumerateFiles(dir.path(), false, FolderWatcherService::snapshotLimit)) {
    if (followed.contains(path)) {
      marker = path;
      break;
    }
  }
  ASSERT_FALSE(marker.empty());
  std::ofstream(marker, std::ios::app) << "grown";
  auto got = awaitReportFor(marker);
  settle();
  {
    std::lock_guard guard(mutex);
    got.insert(got.end(), seen.begin(), seen.end());
  }
  int renames = 0;
  for (const auto& n : got) {
    if (n.fileURL == marker) continue;
    EXPECT_EQ(n.event, E::renamed) << n.fileURL;
    EXPECT_TRUE(renamed.contains(n.fileURL)) << n.fileURL;
    ++renames;
  }
  if (renames == 0) GTEST_SKIP() << "the file system lists every new name past the followed files";
}

// Out of file descriptors for a moment, the watcher cannot list its folder: the
// listing it had stays (no old file comes back as new), the host is told, and
// the listing is tried again by itself, which then reports the file that came
// in meanwhile.
TEST_F(FolderWatcher, AListingThatFailsKeepsTheLastOneIsToldAndIsTriedAgain) {
  for (int i = 0; i < 50; ++i) write(dir / ("old-" + std::to_string(i) + ".txt"), "x");
  testsupport::TempDir outside;
  write(outside / "arrived.txt", "a");
  auto w = folderFlow(dir.path().string(), {E::created});
  syncAndSettle({w});

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit low{.rlim_cur = 64, .rlim_max = limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  fs::rename(outside / "arrived.txt", dir / "arrived.txt");  // a rename needs no descriptor
  const auto told = awaitProblem("cannot be listed: Too many open files");
  for (int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_TRUE(told);
  if (told) {
    EXPECT_EQ(told->workflowID, w.id);
  }

  EXPECT_EQ(awaitReportFor(dir / "arrived.txt"), (std::vector{note(w, "arrived.txt", E::created)}));
  EXPECT_TRUE(collect().empty()) << "old files came back as new";
}

// The access time a folder is given when it is read; a long while ago.
constexpr time_t kLongAgo = 1'000'000'000;

void setReadLongAgo(const fs::path& folder) {
  const timespec times[2] = {{.tv_sec = kLongAgo, .tv_nsec = 0}, {.tv_sec = 0, .tv_nsec = UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

bool readSinceLongAgo(const fs::path& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && info.st_atim.tv_sec != kLongAgo;
}

// In a tree where one folder is busy, a diff reads the folders where events
// came, not the whole tree: folders where nothing happened keep the access time
// that reading them would set.
TEST_F(FolderWatcher, ADiffReadsOnlyTheFoldersWhereEventsCame) {
  {
    const fs::path probe = dir / "probe";
    fs::create_directory(probe);
    setReadLongAgo(probe);
    for (const auto& entry : fs::directory_iterator(probe)) (void)entry;
    if (!readSinceLongAgo(probe)) GTEST_SKIP() << "the file system does not record reads of folders (noatime)";
    fs::remove(probe);
  }
  for (const char* sub : {"busy", "idle", "other/deeper"}) fs::create_directories(dir / sub);
  write(dir / "idle" / "old.txt", "o");
  write(dir / "other" / "deeper" / "old.txt", "o");
  auto w = folderFlow(dir.path().string(), {E::created}, true);
  syncAndSettle({w});
  setReadLongAgo(dir / "idle");
  setReadLongAgo(dir / "other" / "deeper");
  write(dir / "busy" / "new.txt", "n");
  EXPECT_EQ(collect(dir / "busy"),
            (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = dir / "busy" / "new.txt"}}));
  EXPECT_FALSE(readSinceLongAgo(dir / "idle"));
  EXPECT_FALSE(readSinceLongAgo(dir / "other" / "deeper"));
}

// Events lost to a full kernel queue name nothing: the diff after an overflow
// reads every folder of the tree, and a file made in a quiet folder while the
// queue was full is reported. The handler, held up, keeps the queue from being
// read; partial downloads fill it.
TEST_F(FolderWatcher, AfterLostEventsTheWholeTreeIsRead) {
  const int queueLength = std::stoi(testsupport::readText("/proc/sys/fs/inotify/max_queued_events"));
  if (queueLength > 100'000) GTEST_SKIP() << "the kernel's event queue is too long to fill in a test";
  fs::create_directories(dir / "busy");
  fs::create_directories(dir / "quiet");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding = false;
  service.setEventHandler([&](const FolderWatchNotification& n) {
    if (n.fileURL.filename() == "hold.txt") {
      holding = true;
      released.wait_for(20s);
    }
    std::lock_guard guard(mutex);
    seen.push_back(n);
    arrived.notify_all();
  });
  auto w = folderFlow(dir.path().string(), {E::created}, true);
  syncAndSettle({w});
  write(dir / "busy" / "hold.txt", "h");
  const bool held = testsupport::eventually([&] { return holding.load(); }, 10s);
  if (held) {
    for (int i = 0; i < queueLength / 3 + 1000; ++i) write(dir / "busy" / ("f" + std::to_string(i) + ".tmp"), "x");
    write(dir / "quiet" / "real.txt", "r");
  }
  release.set_value();
  ASSERT_TRUE(held);
  auto got = collect(dir / "busy");
  std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.fileURL < b.fileURL; });
  EXPECT_EQ(got, (std::vector<FolderWatchNotification>{{.workflowID = w.id, .fileURL = dir / "busy" / "hold.txt"},
                                                       {.workflowID = w.id, .fileURL = dir / "quiet" / "real.txt"}}));
}

// A folder past the subfolders a watch has kernel watches on sends no events;
// a file made there is reported all the same once a watched folder changes.
TEST_F(FolderWatcher, AFileInAFolderPastTheWatchedOnesIsReportedAfterAChangeElsewhere) {
  for (std::size_t i = 0; i <= FolderWatcherService::maxSubfolderWatches + 2; ++i) {
    fs::create_directory(dir / ("sub-" + std::to_string(i)));
  }
  auto w = folderFlow(dir.path().string(), {E::created}, true);
  syncAndSettle({w});
  // The folders in listing order: past the first ones, none has a kernel watch.
  std::vector<fs::path> inOrder;
  for (const auto& entry : fs::directory_iterator(dir.path())) inOrder.push_back(entry.path());
  const fs::path unwatched = inOrder.back();
  write(unwatched / "far.txt", "f");
  write(inOrder.front() / "near.txt", "n");
  EXPECT_TRUE(awaitSeen([&](const auto& all) {
    return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == unwatched / "far.txt"; });
  })) << "the file in the folder without a kernel watch was never reported";
}

// A download that appends every 20 ms never lets the folder go quiet for the
// debounce; a file made beside it is reported all the same, while the download
// goes on.
TEST(FolderWatcherBusyFolder, AReportWaitsABoundedTimeHoweverBusyTheFolder) {
  testsupport::TempDir dir;
  write(dir / "movie.mkv", "");
  WatchProbe probe(0.5, kCooldown);
  auto w = folderFlow(dir.path().string(), {E::created});
  probe.syncAndSettle({w});
  std::atomic<bool> done = false;
  std::atomic<bool> downloading = true;
  std::jthread download([&] {
    const auto end = std::chrono::steady_clock::now() + 40s;
    std::ofstream out(dir / "movie.mkv", std::ios::binary | std::ios::app);
    while (!done && std::chrono::steady_clock::now() < end) {
      out << std::string(4096, 'd') << std::flush;
      std::this_thread::sleep_for(20ms);
    }
    downloading = false;
  });
  std::this_thread::sleep_for(100ms);  // the download is under way
  write(dir / "invoice.pdf", "%PDF");
  const bool reported = probe.awaitSeen(
      [&](const auto& all) {
        return std::any_of(all.begin(), all.end(), [&](const auto& n) { return n.fileURL == dir / "invoice.pdf"; });
      },
      30s);
  const bool stillDownloading = downloading;
  done = true;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(stillDownloading) << "reported only once the download ended";
}
}  // namespace
}  // namespace zivuzove
