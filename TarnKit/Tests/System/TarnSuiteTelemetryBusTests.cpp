/*
 * Tests a bus that keeps app status records and live tiles as JSON files and announces changes
 * over the session bus. The basic fixture gives a test an isolated home and a bus on its own
 * folder; tests publish, read back with an explicit current time and an age limit, and place odd
 * files by hand. The desktop fixture adds observers whose callbacks arrive on the main queue, so a
 * test must observe, sync, post and then run that queue. The last test starts a copy of this
 * program as publisher and kills it, showing that a record needs a live sender.
 */
#include "TarnKit/System/TarnSuiteTelemetryBus.hpp"

#include "../KitTestSupport.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

extern char** environ;

using namespace tarnkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = TarnSuiteApp;

namespace {

using tarnkit::kittest::kSelf;

// Apart from time and pid the record is fixed, so two calls with the same arguments give equal
// records. The read-back test relies on this for both the parsed record and the file's text.
TarnRAMLiveStatus ramStatus(platform::Date at, std::int32_t pid) {
  return TarnRAMLiveStatus{.timestamp = at,
                           .senderPID = pid,
                           .physicalTotalBytes = 8'000'000'000,
                           .physicalUsedBytes = 5'000'000'000,
                           .pressureLevel = "warning",
                           .activeDiskPoolCount = 1,
                           .diskPoolVirtualBytes = 4'000'000'000,
                           .diskPoolNames = {"Pool"}};
}

// The default pid is kSelf, which passes the sender check; a test passes 0 to get a tile that
// readers must drop.
TarnLiveActivityTile tile(A app, std::int64_t priority, platform::Date at, std::int32_t pid = kSelf) {
  return TarnLiveActivityTile::make({.app = app,
                                     .timestamp = at,
                                     .senderPID = pid,
                                     .titleEN = "Busy",
                                     .titleTR = "Meşgul",
                                     .primaryMetric = "1",
                                     .priority = priority});
}

std::vector<std::string> ids(const std::vector<TarnLiveActivityTile>& tiles) {
  std::vector<std::string> out;
  for (const auto& t : tiles) out.push_back(t.id());
  return out;
}

class TarnSuiteTelemetryBusTests : public ::testing::Test {
 protected:
  // Declaration order matters: base is built from home, and bus from base.
  testsupport::IsolatedHome home;
  fs::path base = home.home() / "Telemetry";
  TarnSuiteTelemetryBus bus{base};
  // Files hold whole seconds, so the reference time is one too.
  platform::Date now = std::chrono::floor<std::chrono::seconds>(platform::now());
};

TEST_F(TarnSuiteTelemetryBusTests, DefaultFolderIsUnderApplicationSupport) {
  TarnSuiteTelemetryBus defaults;
  EXPECT_EQ(defaults.baseDirectory(), home.dataHome() / "Tarnhouse" / "SuiteTelemetry");
  EXPECT_FALSE(fs::exists(defaults.baseDirectory()));  // nothing made until a write
}

TEST_F(TarnSuiteTelemetryBusTests, EachPublisherHasItsOwnFileAndReadsBackFresh) {
  bus.publishPulseStatus({.timestamp = now, .senderPID = kSelf, .thermalState = "nominal"});
  bus.publishKillStatus({.timestamp = now, .senderPID = kSelf, .problematicCount = 2});
  bus.publishMixerStatus({.timestamp = now, .senderPID = kSelf, .outputDeviceName = "Out"}, false);
  bus.publishMusicStatus({.timestamp = now, .senderPID = kSelf, .title = "Song"}, false);
  bus.publishFocusStatus({.timestamp = now, .senderPID = kSelf, .isRunning = true}, false);
  bus.publishTaskStatus({.timestamp = now, .senderPID = kSelf, .overdueCount = 3}, false);
  bus.publishRAMStatus(ramStatus(now, kSelf), false);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(base)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted first. Comparing the complete list
  // also shows that publishing leaves no temporary file behind.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"tarnfocus-live.json", "tarnkill-live.json", "tarnmixer-live.json",
                                             "tarnmusic-live.json", "tarnpulse-live.json", "tarnram-live.json",
                                             "tarntask-live.json"}));
  EXPECT_EQ(bus.readPulseStatus(now, 5)->thermalState, "nominal");
  EXPECT_EQ(bus.readKillStatus(now, 5)->problematicCount, 2);
  EXPECT_EQ(bus.readMixerStatus(now, 5)->outputDeviceName, "Out");
  EXPECT_EQ(bus.readMusicStatus(now, 5)->title, "Song");
  EXPECT_TRUE(bus.readFocusStatus(now, 5)->isRunning);
  EXPECT_EQ(bus.readTaskStatus(now, 5)->overdueCount, 3);
  EXPECT_EQ(bus.readRAMStatus(now, 5), ramStatus(now, kSelf));
  // The file is the record's compact form exactly.
  EXPECT_EQ(testsupport::readText(base / "tarnram-live.json"), ramStatus(now, kSelf).encoded());
}

TEST_F(TarnSuiteTelemetryBusTests, ReadingAppliesTheFreshnessRule) {
  // Age is the distance between record time and reading time in either direction, and the limit
  // itself still counts: 5 s ahead passes a limit of 5 but not 4, and 5 s behind passes 5. A pid
  // of 0 or -7 is refused even at age zero.
  const struct {
    std::chrono::seconds offset;
    double limit;
    std::int32_t pid;
    bool read;
  } cases[] = {
      {5s, 5, kSelf, true}, {5s, 4, kSelf, false}, {-5s, 5, kSelf, true}, {0s, 5, 0, false}, {0s, 5, -7, false},
  };
  for (const auto& c : cases) {
    bus.publishRAMStatus(ramStatus(now + c.offset, c.pid), false);
    EXPECT_EQ(bus.readRAMStatus(now, c.limit).has_value(), c.read) << c.offset.count() << " " << c.pid;
    EXPECT_TRUE(fs::exists(base / "tarnram-live.json"));  // a read never removes the file
  }
}

TEST_F(TarnSuiteTelemetryBusTests, DamagedOversizedLinkedOrOddFilesReadAsNone) {
  const fs::path file = base / "tarnkill-live.json";
  const std::string good = TarnKillLiveStatus{.timestamp = now, .senderPID = kSelf}.encoded();
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"truncated", [&] { testsupport::writeText(file, good.substr(0, good.size() / 2)); }},
      {"not JSON", [&] { testsupport::writeText(file, "\x01\x02garbage"); }},
      {"empty", [&] { testsupport::writeText(file, ""); }},
      {"huge",
       [&] {
         std::string padded = good;
         // The padding goes in before the closing brace, so the text is still well-formed JSON
         // with one extra member. The run of x alone is maxRecordBytes long, which leaves size as
         // the reason to refuse the file.
         padded.insert(padded.size() - 1,
                       ",\"pad\":\"" + std::string(TarnSuiteTelemetryBus::maxRecordBytes, 'x') + "\"");
         testsupport::writeText(file, padded);
       }},
      {"link to a good record",
       [&] {
         testsupport::writeText(base / "elsewhere.json", good);
         fs::create_symlink(base / "elsewhere.json", file);
       }},
      {"folder", [&] { fs::create_directories(file); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    // Cases leave different kinds of entry under the same name, so the folder is rebuilt between
    // them. Without this, mkfifo would fail with EEXIST on the folder left by the case before it.
    fs::remove_all(base);
    fs::create_directories(base);
    c.make();
    // The fifo has no writer, so an ordinary blocking open for reading would hang here; the read
    // has to return none without waiting.
    EXPECT_FALSE(bus.readKillStatus(now, 60)) << c.what;
  }
  // The same file as a plain regular file is read.
  fs::remove_all(base);
  testsupport::writeText(file, good);
  EXPECT_TRUE(bus.readKillStatus(now, 60));
}

TEST_F(TarnSuiteTelemetryBusTests, AReaderNeverSeesHalfARecordWhileAWriterReplacesIt) {
  bus.publishKillStatus({.timestamp = now, .senderPID = kSelf});
  std::atomic<bool> writing = true;
  std::jthread writer([&] {
    // The list of names grows to six at i = 6 and is empty again at i = 7, so overwriting in place
    // would also have to cope with a shorter record on top of a longer one.
    for (int i = 0; i < 200; ++i) {
      // Records of different lengths, so a torn file could not parse.
      bus.publishKillStatus({.timestamp = now,
                             .senderPID = kSelf,
                             .totalProcessCount = i,
                             .unresponsiveAppNames = std::vector<std::string>(static_cast<std::size_t>(i % 7), "App")});
    }
    // Cleared after the last publish, so once the reader's loop ends, record 199 is already in
    // place.
    writing = false;
  });
  int reads = 0, misses = 0;
  while (writing) {
    ++reads;
    if (!bus.readKillStatus(now, 5)) ++misses;
  }
  // Guards against an empty pass: had the writer finished before the loop began, zero misses would
  // prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(bus.readKillStatus(now, 5)->totalProcessCount, 199);
}

TEST_F(TarnSuiteTelemetryBusTests, ARecordThatCannotBeEncodedLeavesTheOldFile) {
  bus.publishMusicStatus({.timestamp = now, .senderPID = kSelf, .title = "Old"}, false);
  // JSON has no form for NaN, so encoding fails. That must happen before the old file is touched,
  // or the earlier title would be lost.
  bus.publishMusicStatus({.timestamp = now, .senderPID = kSelf, .title = "New", .volume = std::nan("")}, false);
  EXPECT_EQ(bus.readMusicStatus(now, 5)->title, "Old");
}

TEST_F(TarnSuiteTelemetryBusTests, ClearStatusOnlyTouchesTheSevenPublishers) {
  bus.publishFocusStatus({.timestamp = now, .senderPID = kSelf}, false);
  // Written by hand because the bus has no status file for this app. The name follows the
  // publishers' pattern, so a clear that merely built a name from the app would delete it.
  testsupport::writeText(base / "zivuzove-live.json", "{}");
  bus.clearStatus(A::zivuZove);
  bus.clearStatus(A::tarnMind);
  EXPECT_TRUE(fs::exists(base / "tarnfocus-live.json"));
  EXPECT_TRUE(fs::exists(base / "zivuzove-live.json"));
  bus.clearStatus(A::tarnFocus);
  EXPECT_FALSE(fs::exists(base / "tarnfocus-live.json"));
  bus.clearStatus(A::tarnFocus);  // already gone: nothing happens
  EXPECT_FALSE(bus.statusFile(A::zivuZove));
}

TEST_F(TarnSuiteTelemetryBusTests, TilesComeBackFreshInTileOrderSkippingBadEntries) {
  // Tiles sort by priority, highest first. The two at priority 5 also differ in time, and the
  // newer TarnKill comes before TarnRAM. The two rejected tiles carry 100, so one let through by
  // mistake would show at the head of the list.
  bus.publishLiveTile(tile(A::tarnRAM, 5, now - 10s), false);
  bus.publishLiveTile(tile(A::tarnPulse, 9, now), false);
  bus.publishLiveTile(tile(A::tarnKill, 5, now), false);
  bus.publishLiveTile(tile(A::tarnMixer, 100, now, 0), false);     // no live sender
  bus.publishLiveTile(tile(A::tarnMusic, 100, now - 60s), false);  // too old
  EXPECT_EQ(bus.liveTileFile(A::tarnRAM), base / "LiveTiles" / "tarnram.json");

  const fs::path tiles = base / "LiveTiles";
  testsupport::writeText(tiles / "broken.json", "{\"app\":\"TarnMail\",");
  // The next three files hold valid, fresh tiles, so the name decides: a leading dot or another
  // extension keeps a file out, while .JSON in capitals is accepted. The name need not match the
  // app.
  testsupport::writeText(tiles / ".hidden.json", tile(A::tarnMail, 50, now).encoded());
  testsupport::writeText(tiles / "other.txt", tile(A::tarnDB, 50, now).encoded());
  testsupport::writeText(tiles / "CAPS.JSON", tile(A::tarnWall, 1, now).encoded());
  // The target's own extension keeps it out, so TarnVM could reach the list only through the link,
  // which must not be followed.
  testsupport::writeText(tiles / "target.data", tile(A::tarnVM, 60, now).encoded());
  fs::create_symlink(tiles / "target.data", tiles / "linked.json");

  EXPECT_EQ(ids(bus.readLiveTiles(now, 30)),
            (std::vector<std::string>{"TarnPulse", "TarnKill", "TarnRAM", "TarnWall"}));

  bus.clearLiveTile(A::tarnPulse);
  bus.clearLiveTile(A::tarnPulse);
  EXPECT_EQ(ids(bus.readLiveTiles(now, 30)), (std::vector<std::string>{"TarnKill", "TarnRAM", "TarnWall"}));
  // Publishing again replaces the app's one tile.
  bus.publishLiveTile(tile(A::tarnRAM, 7, now), false);
  EXPECT_EQ(ids(bus.readLiveTiles(now, 30)), (std::vector<std::string>{"TarnRAM", "TarnKill", "TarnWall"}));
}

TEST_F(TarnSuiteTelemetryBusTests, NoTileFolderGivesNoTiles) { EXPECT_TRUE(bus.readLiveTiles(now, 30).empty()); }

// The centre of the dragged frame is tried against mini and then studio. If neither holds it, a
// zone that covers at least 0.22 of the frame's area is taken.
TEST(TarnSuiteTelemetryBusDockTests, DropTargetByCentreThenByOverlapMiniFirst) {
  const TarnScreenRect mini{0, 0, 100, 100};
  const TarnScreenRect studio{200, 0, 100, 100};
  struct Case {
    const char* what;
    TarnScreenRect dragged;
    std::optional<TarnScreenRect> mini, studio;
    std::optional<std::string> target;
  };
  // At x 289 the 50 × 2 frame shares 11 × 2 = 22 of its 100 square points with studio, which is
  // just enough; at 289.5 it shares 21 and misses. The frame at {90, 90, 20, 20} has its centre on
  // mini's excluded corner (100, 100), but 100 of its 400 square points overlap, so mini is still
  // chosen. A frame 1 point wide is refused even with its centre in mini.
  const Case cases[] = {
      {"centre in mini", {40, 40, 20, 20}, mini, studio, "mini"},
      {"centre in both zones", {40, 40, 20, 20}, mini, TarnScreenRect{0, 0, 300, 300}, "mini"},
      {"centre in studio", {240, 40, 20, 20}, mini, studio, "studio"},
      {"one point wide", {40, 40, 1, 20}, mini, studio, std::nullopt},
      {"zone one point high", {40, 40, 20, 20}, TarnScreenRect{0, 0, 100, 1}, std::nullopt, std::nullopt},
      // 50 × 2 frame whose left 11 points overlap the studio zone: exactly 0.22.
      {"overlap 0.22", {289, 50, 50, 2}, std::nullopt, studio, "studio"},
      {"overlap 0.21", {289.5, 50, 50, 2}, std::nullopt, studio, std::nullopt},
      {"touching edges only", {300, 0, 50, 50}, std::nullopt, studio, std::nullopt},
      {"max edge excluded from the centre test", {90, 90, 20, 20}, mini, std::nullopt, "mini"},
      {"negative extent is standardised", {60, 60, -20, -20}, mini, std::nullopt, "mini"},
      {"no zones", {40, 40, 20, 20}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnSuiteTelemetryBus::detectDockDropTarget(c.dragged, c.mini, c.studio), c.target) << c.what;
  }
  // The centre on the zone's maximum edge is outside it; the overlap then decides.
  EXPECT_EQ(TarnSuiteTelemetryBus::detectDockDropTarget({100, 40, 2, 2}, mini, std::nullopt), std::nullopt);
}

// ---- across processes, on the session bus -------------------------------------

using testsupport::runMainQueueFor;
using testsupport::runMainQueueUntil;
using testsupport::syncWithSessionBus;

class TarnSuiteTelemetryBusDesktop : public TarnSuiteTelemetryBusTests {
 protected:
  void SetUp() override { ASSERT_NE(platform::SessionBus::connection(), nullptr) << "no session bus"; }
  void TearDown() override {
    for (auto token : tokens) platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
  }
  // Registers one observer and returns its index for notices(). The callback and the counters list
  // share the count. The sync comes before the return so that a notice posted straight afterwards
  // finds the observer registered.
  int countTelemetryNotices() {
    auto counter = std::make_shared<int>(0);
    tokens.push_back(bus.observeTelemetryUpdates([counter, this] {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      ++*counter;
    }));
    counters.push_back(counter);
    syncWithSessionBus();
    return static_cast<int>(counters.size() - 1);
  }
  int notices(int counter) const { return *counters[static_cast<std::size_t>(counter)]; }

  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<TarnSuiteTelemetryBus::ObserverToken> tokens;
  std::vector<std::shared_ptr<int>> counters;
};

TEST_F(TarnSuiteTelemetryBusDesktop, OnlyNotifyingPublishersPostTheTelemetryNotice) {
  const int counter = countTelemetryNotices();
  bus.publishPulseStatus({.timestamp = now, .senderPID = kSelf});
  bus.publishKillStatus({.timestamp = now, .senderPID = kSelf});
  bus.publishMixerStatus({.timestamp = now, .senderPID = kSelf}, false);
  // Absence cannot be waited for, so the queue runs for a fixed time to give a stray notice the
  // chance to arrive.
  runMainQueueFor(300ms);
  EXPECT_EQ(notices(counter), 0);

  // A record that cannot be encoded is not written, but the notice still goes out.
  auto broken = ramStatus(now, kSelf);
  broken.usedPercent = std::numeric_limits<double>::infinity();
  bus.publishRAMStatus(broken, true);
  EXPECT_TRUE(runMainQueueUntil([&] { return notices(counter) == 1; }));
  EXPECT_FALSE(fs::exists(base / "tarnram-live.json"));

  // A tile that cannot be encoded is neither written nor announced.
  auto badTile = tile(A::tarnRAM, 1, now);
  badTile.progress = std::nan("");
  bus.publishLiveTile(badTile, true);
  bus.publishLiveTile(tile(A::tarnKill, 1, now), true);
  EXPECT_TRUE(runMainQueueUntil([&] { return notices(counter) == 2; }));
  // A notice for the bad tile could have brought the count to 2 early, so the queue runs on and
  // the count is checked again; a wrongly announced tile would make it 3.
  runMainQueueFor(300ms);
  EXPECT_EQ(notices(counter), 2);
  EXPECT_FALSE(fs::exists(bus.liveTileFile(A::tarnRAM)));
}

TEST_F(TarnSuiteTelemetryBusDesktop, DockHoverPassesMiniAndStudioAndNothingElse) {
  std::vector<std::optional<std::string>> seen;
  tokens.push_back(bus.observeFocusDockHover([&](std::optional<std::string> zone) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    seen.push_back(std::move(zone));
  }));
  syncWithSessionBus();
  bus.postFocusDockHoverTarget("mini");
  bus.postFocusDockHoverTarget(std::nullopt);
  bus.postFocusDockHoverTarget("studio");
  // An unknown zone name is still delivered, but as no zone, so four posts give four entries.
  bus.postFocusDockHoverTarget("elsewhere");
  ASSERT_TRUE(runMainQueueUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"mini", std::nullopt, "studio", std::nullopt}));
}

// The publishing app of PublisherInAnotherProcess..., run as a child copy of this
// test program: publishes a memory status and a tile under its own process id,
// says so, and then waits to be killed.
TESTSUPPORT_CHILD_ENTRY_POINT(PublishAsMemoryApp) {
  const char* base = std::getenv("ZZ_TEST_TELEMETRY_BASE");
  ASSERT_NE(base, nullptr);
  TarnSuiteTelemetryBus publisher{fs::path(base)};
  const auto pid = static_cast<std::int32_t>(::getpid());
  // The tile is written silently and before the status, so a parent woken by the status notice
  // finds both files.
  publisher.publishLiveTile(tile(A::tarnRAM, 3, platform::now(), pid), false);
  publisher.publishRAMStatus(ramStatus(platform::now(), pid), true);
  std::printf("PUBLISHED %d\n", pid);
  // Stdout is a pipe here and therefore fully buffered; without the flush the parent would not see
  // the line while this process sleeps.
  std::fflush(stdout);
  std::this_thread::sleep_for(30s);
}

TEST_F(TarnSuiteTelemetryBusDesktop, PublisherInAnotherProcessIsSeenUntilItIsKilled) {
  const int counter = countTelemetryNotices();
  int fds[2];
  // Close-on-exec drops both original pipe ends in the child, while the dup2 action gives it a
  // copy as stdout without that flag.
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> arguments = testsupport::childEntryArguments("PublishAsMemoryApp");
  char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
  pid_t child = -1;
  {
    testsupport::ScopedEnv childBase("ZZ_TEST_TELEMETRY_BASE", base.string());
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv, environ), 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or the read below could not see end of file if the child
  // died early and would sit out its timeout.
  close(fds[1]);
  const std::string output = testsupport::readUntil(fds[0], "PUBLISHED", 10000ms);
  close(fds[0]);
  ASSERT_NE(output.find("PUBLISHED"), std::string::npos) << output;

  EXPECT_TRUE(runMainQueueUntil([&] { return notices(counter) >= 1; }));
  const auto status = bus.readRAMStatus(platform::now(), 10);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->senderPID, child);
  EXPECT_EQ(status->diskPoolNames, std::vector<std::string>{"Pool"});
  EXPECT_EQ(ids(bus.readLiveTiles(platform::now(), 10)), std::vector<std::string>{"TarnRAM"});
  EXPECT_TRUE(bus.readVirtualMemorySummary().isTarnRAMRunning);

  ::kill(child, SIGKILL);
  int waitStatus = 0;
  // A killed child stays a zombie until it is reaped, and its pid still exists for kill(pid, 0).
  // Waiting first makes sure the process is gone before the checks.
  waitpid(child, &waitStatus, 0);
  EXPECT_FALSE(bus.readRAMStatus(platform::now(), 10));
  EXPECT_TRUE(bus.readLiveTiles(platform::now(), 10).empty());
  EXPECT_FALSE(bus.readVirtualMemorySummary().isTarnRAMRunning);
  EXPECT_TRUE(fs::exists(base / "tarnram-live.json"));  // stale, not removed
}

}  // namespace
