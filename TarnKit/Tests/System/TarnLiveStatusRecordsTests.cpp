/*
 * Checks the small JSON status records that the suite's apps publish about themselves: when a
 * record counts as fresh, how it is written, and what its reader accepts. A record is filled in
 * directly or through make, which bounds its values; encoded turns it into text and decode returns
 * nothing if a value is unfit. The readers differ: the memory, sensor, process, mixer and tile
 * records keep odd numbers as they stand, while the focus and task records apply defaults and
 * bounds on reading. Most tests encode a good record, change one key of the document and decode it
 * again.
 */
#include "../KitTestSupport.hpp"
#include "TarnKit/System/TarnFocusLiveStatus.hpp"
#include "TarnKit/System/TarnKillLiveStatus.hpp"
#include "TarnKit/System/TarnLiveActivityTile.hpp"
#include "TarnKit/System/TarnLiveRecord.hpp"
#include "TarnKit/System/TarnMixerLiveStatus.hpp"
#include "TarnKit/System/TarnMusicLiveStatus.hpp"
#include "TarnKit/System/TarnPulseLiveStatus.hpp"
#include "TarnKit/System/TarnRAMLiveStatus.hpp"
#include "TarnKit/System/TarnTaskLiveStatus.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <limits>

// POSIX leaves this declaration to the program; it is needed to hand the current environment to
// posix_spawn.
extern char** environ;

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;

namespace {

// Serves as the present moment throughout, so no result depends on the real clock. It is a whole
// second because records are written without fractions and would otherwise not read back equal.
const platform::Date kT = *platform::parseISO8601("2026-12-14T10:00:00Z");
using tarnkit::kittest::kSelf;

// The values agree with one another, step 2 of 4 being a fraction of 0.5, and lie within the
// bounds, so a test that changes one of them knows what caused the result.
TarnRAMOffloadLiveProgress sampleProgress() {
  return TarnRAMOffloadLiveProgress{.timestamp = kT,
                                    .isRunning = true,
                                    .isCompletedSummary = false,
                                    .stepIndex = 2,
                                    .totalSteps = 4,
                                    .fractionCompleted = 0.5,
                                    .phaseTitleEN = "Freezing",
                                    .phaseTitleTR = "Dondurma",
                                    .detailEN = "Safari",
                                    .detailTR = "Safari",
                                    .allocatedBytes = 1000,
                                    .targetBytes = 4000,
                                    .frozenAppNames = {"Safari"},
                                    .livePressure = "warning"};
}

// The percentage follows from the sizes, 9 of 16 billion bytes being 56.25. That number is exact
// in binary, so it is written briefly and reads back equal.
TarnRAMLiveStatus sampleRAM() {
  return TarnRAMLiveStatus{.timestamp = kT,
                           .senderPID = kSelf,
                           .physicalTotalBytes = 16'000'000'000,
                           .physicalUsedBytes = 9'000'000'000,
                           .compressedBytes = 1'000'000'000,
                           .usedPercent = 56.25,
                           .swapTotalBytes = 2'000'000'000,
                           .swapUsedBytes = 500'000'000,
                           .swapFileCount = 2,
                           .swapEncrypted = true,
                           .pressureLevel = "normal",
                           .healthScore = 87,
                           .activeDiskPoolCount = 1,
                           .diskPoolVirtualBytes = 8'000'000'000,
                           .diskPoolActualDiskBytes = 1'000'000'000,
                           .diskPoolNames = {"Pool A"},
                           .mountedSparseDiskCount = 0,
                           .sparseDiskVirtualBytes = 0,
                           .sparseDiskActualBytes = 0,
                           .sparseDiskNames = {},
                           .mountedRAMDiskCount = 0,
                           .ramDiskTotalBytes = 0,
                           .ramDiskNames = {},
                           .frozenAppCount = 2,
                           .frozenPIDs = {301, 302},
                           .reclaimedFromFrozenBytes = 700'000'000,
                           .offloadProgress = std::nullopt};
}

// The whole document of a record, to edit one key and decode it again.
template <class R>
Json document(const R& record) {
  return platform::parseJson(record.encoded());
}

// Goes through text again, so the edited document takes the same way in as a record read from
// outside.
template <class R>
bool decodes(const Json& doc) {
  return R::decode(platform::writeJson(doc)).has_value();
}

// Gives the id of a process that has run and ended, or -1 if it could not be started. Waiting for
// the child is essential: until it is reaped it remains as a zombie, and a probe of its id would
// still succeed.
pid_t endedProcess() {
  pid_t child = -1;
  char path[] = "/bin/true";
  char* argv[] = {path, nullptr};
  if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// ---- shared rules -----------------------------------------------------------

TEST(TarnLiveRecordTests, FreshnessCountsDistanceEitherWayAndNeedsALiveSender) {
  struct Case {
    std::chrono::duration<double> offset;
    double maxAge;
    std::int32_t pid;
    bool fresh;
  };
  // The limit itself still counts as fresh, and a stamp from the future is measured like one from
  // the past. The ids 0 and -1 need a check of their own, since kill reads them as a process group
  // and as a broadcast. A limit of NaN makes nothing fresh.
  const Case cases[] = {
      {5s, 5, kSelf, true},
      {5s, 4.9, kSelf, false},
      {-5s, 5, kSelf, true},
      {-5.1s, 5, kSelf, false},
      {0s, 5, 0, false},
      {0s, 5, -1, false},
      {0s, std::nan(""), kSelf, false},
  };
  for (const auto& c : cases) {
    // The offsets are fractional seconds and have to be converted to the clock's own unit before
    // they can be added to a time point.
    const auto stamp = kT + std::chrono::duration_cast<std::chrono::system_clock::duration>(c.offset);
    EXPECT_EQ(isLiveRecordFresh(stamp, c.pid, kT, c.maxAge), c.fresh)
        << c.offset.count() << "s, limit " << c.maxAge << ", pid " << c.pid;
  }
}

TEST(TarnLiveRecordTests, StampsCenturiesAwayAreFarWithoutOverflow) {
  // Both lie more than the clock's range of differences away from now.
  for (const char* text : {"1700-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
    // From 1700 to 2026 there are about 326 years, or 1.03e19 ns. That is more than a signed
    // 64-bit count can hold, 9.22e18, so a plain subtraction could wrap and make an ancient stamp
    // look recent.
    const auto stamp = platform::parseISO8601(text);
    ASSERT_TRUE(stamp) << text;
    EXPECT_FALSE(isLiveRecordFresh(*stamp, kSelf, kT, 60)) << text;
    // A limit of 1e9 seconds is about 32 years, still far short of either distance. An infinite
    // limit accepts any age, so the sender alone decides there.
    EXPECT_FALSE(isLiveRecordFresh(*stamp, kSelf, kT, 1e9)) << text;
    EXPECT_TRUE(isLiveRecordFresh(*stamp, kSelf, kT, std::numeric_limits<double>::infinity())) << text;
  }
}

TEST(TarnLiveRecordTests, AnEndedSenderIsStaleAndOneOfAnotherUserIsAlive) {
  const pid_t ended = endedProcess();
  ASSERT_GT(ended, 0);
  EXPECT_FALSE(isLiveProcess(ended));
  // The stamp equals the given present, so the age is zero and only the ended sender can make the
  // record stale.
  EXPECT_FALSE((TarnRAMLiveStatus{.timestamp = kT, .senderPID = ended}.isFresh(kT, 60)));
  // Process 1 always exists; without root the probe is refused with EPERM,
  // which still means alive.
  EXPECT_TRUE(isLiveProcess(1));
  EXPECT_TRUE((TarnKillLiveStatus{.timestamp = kT, .senderPID = 1}.isFresh(kT, 60)));
}

// A process of another user is alive, though the probe of it is refused with
// EPERM. Root's probes are never refused, so the probe runs in a child that
// first becomes an unprivileged user when the tests run as root.
TEST(TarnLiveRecordTests, AProcessOfAnotherUserIsAlive) {
  constexpr uid_t nobody = 65534;
  // The target has to belong to someone else. Under root it is this test process, seen from a
  // child that gives up its rights; otherwise it is process 1.
  const pid_t target = ::geteuid() == 0 ? ::getpid() : 1;
  // The child cannot report through GoogleTest, so its exit code carries the result. The failure
  // codes stay away from 0 and 1, which other ways of exiting often use.
  enum : int { alive = 0, stillRoot = 10, notRefused = 11, reportedDead = 12 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: once the user id is changed, the process may no longer change its groups.
    // The child leaves through _exit so that it does not run the parent's exit handlers or flush
    // its copied output buffers.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
      ::_exit(stillRoot);
    errno = 0;
    // Makes sure first that the probe really is refused with EPERM. Without that the check of
    // isLiveProcess would pass for the wrong reason, so the parent skips the test on this code.
    if (::kill(target, 0) == 0 || errno != EPERM) ::_exit(notRefused);
    ::_exit(isLiveProcess(target) ? alive : reportedDead);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == notRefused) GTEST_SKIP() << "process " << target << " belongs to this user";
  EXPECT_EQ(WEXITSTATUS(status), int(alive));
}

TEST(TarnLiveRecordTests, SumsStopAtTheLimits) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(saturatingAdd(max, 1), max);
  EXPECT_EQ(saturatingAdd(min, -1), min);
  EXPECT_EQ(saturatingAdd(40, 2), 42);
  // Half the maximum times three does not fit 64 bits, so the product stops at the end its sign
  // points to: the maximum for 3 and the minimum for -3.
  EXPECT_EQ(saturatingMultiply(max / 2, 3), max);
  EXPECT_EQ(saturatingMultiply(max / 2, -3), min);
}

// ---- memory app -------------------------------------------------------------

TEST(TarnRAMLiveStatusTests, WritesEveryKeyInFieldOrderCompactWithWholeSecondDates) {
  auto status = sampleRAM();
  status.timestamp += 750ms;  // the fraction is not written
  status.offloadProgress = sampleProgress();
  // Compared as text because parsing would lose the key order and the spacing. The stamp is 750 ms
  // past the second and still comes out as 10:00:00Z, and the nested progress follows the same
  // rules as the record around it.
  EXPECT_EQ(
      status.encoded(),
      R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":)" + std::to_string(kSelf) +
          R"(,"physicalTotalBytes":16000000000,"physicalUsedBytes":9000000000,"compressedBytes":1000000000,)"
          R"("usedPercent":56.25,"swapTotalBytes":2000000000,"swapUsedBytes":500000000,"swapFileCount":2,)"
          R"("swapEncrypted":true,"pressureLevel":"normal","healthScore":87,"activeDiskPoolCount":1,)"
          R"("diskPoolVirtualBytes":8000000000,"diskPoolActualDiskBytes":1000000000,"diskPoolNames":["Pool A"],)"
          R"("mountedSparseDiskCount":0,"sparseDiskVirtualBytes":0,"sparseDiskActualBytes":0,"sparseDiskNames":[],)"
          R"("mountedRAMDiskCount":0,"ramDiskTotalBytes":0,"ramDiskNames":[],"frozenAppCount":2,)"
          R"("frozenPIDs":[301,302],"reclaimedFromFrozenBytes":700000000,)"
          R"("offloadProgress":{"timestamp":"2026-12-14T10:00:00Z","isRunning":true,"isCompletedSummary":false,)"
          R"("stepIndex":2,"totalSteps":4,"fractionCompleted":0.5,"phaseTitleEN":"Freezing",)"
          R"("phaseTitleTR":"Dondurma","detailEN":"Safari","detailTR":"Safari","allocatedBytes":1000,)"
          R"("targetBytes":4000,"frozenAppNames":["Safari"],"livePressure":"warning"}})");
}

TEST(TarnRAMLiveStatusTests, ReadsBackEqualAndLeavesAnAbsentProgressOut) {
  auto status = sampleRAM();
  auto read = TarnRAMLiveStatus::decode(status.encoded());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, status);
  // An absent progress leaves its key out altogether instead of writing null. On reading, a
  // missing key and a null mean the same.
  EXPECT_EQ(read->encoded().find("offloadProgress"), std::string::npos);

  auto doc = document(status);
  doc["offloadProgress"] = nullptr;
  doc["somethingNew"] = 1;  // unknown keys are ignored
  read = TarnRAMLiveStatus::decode(platform::writeJson(doc));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->offloadProgress);
}

TEST(TarnRAMLiveStatusTests, RejectsTheWholeDocumentForOneBadValue) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
  };
  // Each edit is applied to a fresh document, so one fault at a time is tested. The id 4294967296
  // is 2^32 and would turn into 0 if cut to 32 bits, and 3000000000 exceeds the signed maximum of
  // 2147483647. Numbers are neither rounded nor converted from text.
  const Case cases[] = {
      {"missing swapEncrypted", [](Json& d) { d.erase("swapEncrypted"); }},
      {"null pressureLevel", [](Json& d) { d["pressureLevel"] = nullptr; }},
      {"fraction in an integer", [](Json& d) { d["healthScore"] = 1.5; }},
      {"text for a number", [](Json& d) { d["physicalTotalBytes"] = "16"; }},
      {"pid beyond 32 bits", [](Json& d) { d["senderPID"] = 4294967296LL; }},
      {"frozen pid beyond 32 bits",
       [](Json& d) {
         d["frozenPIDs"] = Json::array({1, 3000000000LL});
       }},
      {"fractional-second date", [](Json& d) { d["timestamp"] = "2026-12-14T10:00:00.5Z"; }},
      {"date without a zone", [](Json& d) { d["timestamp"] = "2026-12-14T10:00:00"; }},
      {"number for a date", [](Json& d) { d["timestamp"] = 1700000000; }},
      {"malformed offload progress",
       [](Json& d) {
         d["offloadProgress"] = Json::object({{"isRunning", true}});
       }},
  };
  for (const auto& c : cases) {
    auto doc = document(sampleRAM());
    c.edit(doc);
    EXPECT_FALSE(decodes<TarnRAMLiveStatus>(doc)) << c.what;
  }
  // Text that breaks off and a document that is not an object also give an empty result; decode
  // does not throw for them.
  EXPECT_FALSE(TarnRAMLiveStatus::decode("{\"timestamp\":"));
  EXPECT_FALSE(TarnRAMLiveStatus::decode("[]"));
}

TEST(TarnRAMLiveStatusTests, OffloadInitialiserBoundsWhatDecodingKeeps) {
  // At least one step is kept: 0 and -3 become 1, while 7 stays.
  const std::pair<std::int64_t, std::int64_t> steps[] = {{0, 1}, {-3, 1}, {7, 7}};
  for (auto [given, kept] : steps) {
    auto p = sampleProgress();
    p.totalSteps = given;
    EXPECT_EQ(TarnRAMOffloadLiveProgress::make(p).totalSteps, kept) << given;
  }
  // The fraction is held between 0 and 1, and NaN becomes 0. NaN needs care because its
  // comparisons are false, so a simple range check can let it through.
  const std::pair<double, double> fractions[] = {{-0.2, 0}, {1.3, 1}, {0.4, 0.4}, {std::nan(""), 0}};
  for (auto [given, kept] : fractions) {
    auto p = sampleProgress();
    p.fractionCompleted = given;
    EXPECT_EQ(TarnRAMOffloadLiveProgress::make(p).fractionCompleted, kept) << given;
  }
  // Reading does not go through make: a fraction of 1.3 and step 9 of 4 come out unchanged. Code
  // that uses a decoded progress must expect values outside the bounds.
  auto status = sampleRAM();
  auto doc = document(status);
  auto progress = document(sampleProgress());
  progress["fractionCompleted"] = 1.3;
  progress["stepIndex"] = 9;
  doc["offloadProgress"] = progress;
  auto read = TarnRAMLiveStatus::decode(platform::writeJson(doc));
  ASSERT_TRUE(read && read->offloadProgress);
  EXPECT_EQ(read->offloadProgress->fractionCompleted, 1.3);
  EXPECT_EQ(read->offloadProgress->stepIndex, 9);
}

TEST(TarnRAMLiveStatusTests, DerivedValues) {
  TarnRAMLiveStatus s{.timestamp = kT, .senderPID = kSelf};
  s.diskPoolVirtualBytes = 5;
  s.sparseDiskActualBytes = 7;
  // What counts is the number of pools or disks, and with one RAM disk mounted the answer changes
  // although no byte value has.
  EXPECT_FALSE(s.hasVirtualDiskExpansion());  // bytes alone do not count
  s.mountedRAMDiskCount = 1;
  EXPECT_TRUE(s.hasVirtualDiskExpansion());
  // The capacity adds the virtual sizes of pools and sparse disks, here 5 + 0, and the actual use
  // adds their sizes on disk, 0 + 7.
  EXPECT_EQ(s.totalVirtualPoolCapacityBytes(), 5);
  EXPECT_EQ(s.totalVirtualDiskActualBytes(), 7);
  s.diskPoolVirtualBytes = std::numeric_limits<std::int64_t>::max();
  // The maximum plus 10 stays at the maximum, so the sum cannot turn negative.
  s.sparseDiskVirtualBytes = 10;
  EXPECT_EQ(s.totalVirtualPoolCapacityBytes(), std::numeric_limits<std::int64_t>::max());

  auto a = sampleRAM(), b = sampleRAM();
  // The same ids in another order make the records unequal, so a sender that lists them in
  // changing order appears to have changed.
  b.frozenPIDs = {302, 301};
  EXPECT_NE(a, b);
}

// ---- sensor, process killer, mixer, music -----------------------------------

TEST(TarnPulseLiveStatusTests, OptionalKeysAndHeadlineTemperature) {
  TarnPulseLiveStatus s{.timestamp = kT,
                        .senderPID = kSelf,
                        .cpuTotalPercent = 12.5,
                        .gpuTotalPercent = 3,
                        .memoryUsedPercent = 50,
                        .swapUsedBytes = 0,
                        .gpuTempCelsius = 48,
                        .socTempCelsius = 52,
                        .healthScore = 90,
                        .thermalState = "nominal"};
  // The system chip's 52 degrees win over the graphics chip's 48, which step in once the first
  // reading is gone. With both gone there is no headline until a processor reading is set; it is
  // never reported as zero.
  EXPECT_EQ(s.headlineTempCelsius(), 52);
  s.socTempCelsius.reset();
  EXPECT_EQ(s.headlineTempCelsius(), 48);
  s.gpuTempCelsius.reset();
  EXPECT_FALSE(s.headlineTempCelsius());
  s.cpuTempCelsius = 61;
  EXPECT_EQ(s.headlineTempCelsius(), 61);

  const std::string bytes = s.encoded();
  EXPECT_EQ(bytes.find("fanMaxRPM"), std::string::npos);
  EXPECT_EQ(TarnPulseLiveStatus::decode(bytes), s);
  auto doc = document(s);
  doc["fanMaxRPM"] = nullptr;
  // Null and a missing key both leave an optional reading empty. The thermal state removed below
  // is required, so its absence refuses the whole record.
  EXPECT_FALSE(TarnPulseLiveStatus::decode(platform::writeJson(doc))->fanMaxRPM);
  doc.erase("thermalState");
  EXPECT_FALSE(decodes<TarnPulseLiveStatus>(doc));
}

TEST(TarnKillLiveStatusTests, FocusProfileIsOptionalListeningPortsAreNot) {
  TarnKillLiveStatus s{.timestamp = kT,
                       .senderPID = kSelf,
                       .totalProcessCount = 412,
                       .unresponsiveCount = 1,
                       .problematicCount = 3,
                       .unresponsiveAppNames = {"Preview"},
                       .memoryLeakCount = 1,
                       .autoFrozenPIDs = {77},
                       .reclaimedFocusBytes = 0,
                       .listeningPortCount = 9};
  EXPECT_EQ(TarnKillLiveStatus::decode(s.encoded()), s);
  // An unset profile name leaves no key behind, and the record above still read back equal. The
  // port count has no such freedom: without its key the record is refused.
  auto doc = document(s);
  EXPECT_FALSE(doc.contains("activeFocusProfileName"));
  doc.erase("listeningPortCount");
  EXPECT_FALSE(decodes<TarnKillLiveStatus>(doc));
}

TEST(TarnMixerLiveStatusTests, CountsClampsAndOneBadChannelRejectsAll) {
  auto item = [](bool playing, bool muted) {
    return TarnMixerAudioAppItem{.id = "x",
                                 .bundleID = "b",
                                 .appName = "A",
                                 .isPlayingAudio = playing,
                                 .isMuted = muted,
                                 .volume = 1,
                                 .rmsLevel = 0.1f};
  };
  // Of the three channels the first plays aloud, the second plays but is muted, and the third is
  // muted and silent. A muted channel does not count as playing, which gives 1, while muted ones
  // count whether they play or not, which gives 2.
  TarnMixerLiveStatus s{.timestamp = kT,
                        .senderPID = kSelf,
                        .masterVolume = 0.8,
                        .outputDeviceName = "Speakers",
                        .channels = {item(true, false), item(true, true), item(false, true)}};
  EXPECT_EQ(s.activePlayingCount(), 1);
  EXPECT_EQ(s.mutedCount(), 2);
  EXPECT_EQ((TarnMixerLiveStatus{.timestamp = kT}.activePlayingCount()), 0);

  // A 32-bit level is written in its own shortest form.
  EXPECT_NE(s.encoded().find(R"("rmsLevel":0.1})"), std::string::npos) << s.encoded();
  // Widened to a double, 0.1f would be written as 0.10000000149011612. The short form is enough,
  // because reading it back as a float gives the same value.
  EXPECT_EQ(TarnMixerLiveStatus::decode(s.encoded()), s);

  // The bounds differ: the master volume ends at 1, a channel's volume at 2. So 1.4 becomes 1 and
  // 2.5 becomes 2, while a negative volume or level becomes 0.
  auto clamped = TarnMixerLiveStatus::make({.timestamp = kT, .masterVolume = 1.4});
  EXPECT_EQ(clamped.masterVolume, 1);
  auto loud = item(true, false);
  loud.volume = 2.5;
  loud.rmsLevel = -0.3f;
  EXPECT_EQ(TarnMixerAudioAppItem::make(loud).volume, 2);
  EXPECT_EQ(TarnMixerAudioAppItem::make(loud).rmsLevel, 0);
  loud.volume = -1;
  EXPECT_EQ(TarnMixerAudioAppItem::make(loud).volume, 0);

  auto doc = document(s);
  doc["masterVolume"] = 1.4;
  // Reading keeps a master volume that make would have cut to 1.
  EXPECT_EQ(TarnMixerLiveStatus::decode(platform::writeJson(doc))->masterVolume, 1.4);
  doc["channels"][1].erase("isMuted");
  EXPECT_FALSE(decodes<TarnMixerLiveStatus>(doc));
  // Starts again from the good record, since the last document already lacks a key and would be
  // refused whatever the level.
  doc = document(s);
  // The largest 32-bit float is about 3.4e38. The number is refused rather than turned into
  // infinity.
  doc["channels"][0]["rmsLevel"] = 1e39;  // beyond a 32-bit float
  EXPECT_FALSE(decodes<TarnMixerLiveStatus>(doc));
}

TEST(TarnMusicLiveStatusTests, ProgressAndClamps) {
  TarnMusicLiveStatus s{.timestamp = kT,
                        .senderPID = kSelf,
                        .title = "T",
                        .artist = "A",
                        .album = "B",
                        .qualityBadge = "Hi-Res",
                        .isPlaying = true,
                        .elapsedSeconds = 50,
                        .durationSeconds = 0,
                        .volume = 0.5};
  // A duration of zero gives no progress instead of a division by zero. Then 300 of 200 seconds is
  // capped at 1, and 50 of 200 gives 0.25.
  EXPECT_EQ(s.progress(), 0);
  s.elapsedSeconds = 300;
  s.durationSeconds = 200;
  EXPECT_EQ(s.progress(), 1);
  s.elapsedSeconds = 50;
  EXPECT_EQ(s.progress(), 0.25);
  EXPECT_EQ(TarnMusicLiveStatus::decode(s.encoded()), s);
  // Negative times are raised to 0 and the volume is cut to 1. The two times are bounded
  // separately, so an elapsed time beyond the duration is left for progress to cap.
  auto made = TarnMusicLiveStatus::make({.timestamp = kT, .elapsedSeconds = -4, .durationSeconds = -1, .volume = 3});
  EXPECT_EQ(made.elapsedSeconds, 0);
  EXPECT_EQ(made.durationSeconds, 0);
  EXPECT_EQ(made.volume, 1);
}

TEST(TarnLiveRecordTests, ARecordWithANonFiniteNumberCannotBeEncoded) {
  TarnMusicLiveStatus s{.timestamp = kT, .senderPID = kSelf, .elapsedSeconds = std::nan("")};
  // JSON has no form for NaN or infinity, so encoding throws instead of writing something a reader
  // would refuse. This also holds for a value deep inside a channel, and a sender must be ready
  // for the exception.
  EXPECT_THROW(s.encoded(), std::invalid_argument);
  TarnMixerLiveStatus m{.timestamp = kT, .channels = {{.id = "x", .rmsLevel = std::numeric_limits<float>::infinity()}}};
  EXPECT_THROW(m.encoded(), std::invalid_argument);
}

// ---- focus and task ---------------------------------------------------------

TEST(TarnFocusLiveStatusTests, OnlyTheTwoRequiredKeysGiveTheDefaults) {
  auto read = TarnFocusLiveStatus::decode(R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42})");
  ASSERT_TRUE(read);
  // Comparing with a record that sets the same two fields ties the reader's defaults to the member
  // defaults, so the two cannot drift apart unnoticed.
  EXPECT_EQ(*read, (TarnFocusLiveStatus{.timestamp = kT, .senderPID = 42}));
  EXPECT_FALSE(read->isRunning);
  EXPECT_EQ(read->sessionModeRaw, "pomodoro25");
  EXPECT_EQ(read->remainingSeconds, 1500);
  EXPECT_EQ(read->totalSeconds, 1500);
  EXPECT_FALSE(read->activeTaskID);
  // Progress is the part of the session already used: with 1500 of 1500 seconds left it is 0.
  EXPECT_EQ(read->progress(), 0);
  EXPECT_FALSE(TarnFocusLiveStatus::decode(R"({"timestamp":"2026-12-14T10:00:00Z"})"));
}

TEST(TarnFocusLiveStatusTests, ReadingBoundsPresentValuesButRefusesWrongTypes) {
  struct Case {
    const char* extra;
    std::function<void(const TarnFocusLiveStatus&)> check;
  };
  // Each text is spliced into an otherwise valid record. Unlike the memory record, this one is
  // bounded on reading: a score of 140 becomes 100, and negative times and counts become 0. A null
  // is treated like a missing key and gives the default.
  const Case cases[] = {
      {R"("focusScorePercent":140)", [](const auto& s) { EXPECT_EQ(s.focusScorePercent, 100); }},
      {R"("focusScorePercent":-3)", [](const auto& s) { EXPECT_EQ(s.focusScorePercent, 0); }},
      {R"("remainingSeconds":-20)",
       [](const auto& s) {
         EXPECT_EQ(s.remainingSeconds, 0);
         EXPECT_EQ(s.progress(), 1);
       }},
      {R"("remainingSeconds":600,"totalSeconds":0)",
       [](const auto& s) {
         // The total is raised to 1 so that it can be divided by. With 600 seconds left of 1 the
         // progress would be 1 - 600 = -599, and it is held at 0.
         EXPECT_EQ(s.totalSeconds, 1);
         EXPECT_EQ(s.progress(), 0);
       }},
      {R"("todayProductiveSeconds":-5,"lockedAppsCount":-1)",
       [](const auto& s) {
         EXPECT_EQ(s.todayProductiveSeconds, 0);
         EXPECT_EQ(s.lockedAppsCount, 0);
       }},
      {R"("activeTaskTitle":null,"currentIntention":null)",
       [](const auto& s) {
         EXPECT_FALSE(s.activeTaskTitle);
         EXPECT_EQ(s.currentIntention, "");
       }},
  };
  for (const auto& c : cases) {
    auto read = TarnFocusLiveStatus::decode(std::string(R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42,)") +
                                            c.extra + "}");
    ASSERT_TRUE(read) << c.extra;
    c.check(*read);
  }
  // Bounds apply to numbers out of range, not to values of the wrong type. One of those refuses
  // the whole record instead of falling back to a default.
  for (const char* bad : {R"("isStrictMode":"yes")", R"("remainingSeconds":1.5)", R"("sessionModeRaw":5)"}) {
    EXPECT_FALSE(
        TarnFocusLiveStatus::decode(std::string(R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42,)") + bad + "}"))
        << bad;
  }
}

TEST(TarnFocusLiveStatusTests, WritesEveryKeyWithTheDockSpellingAndReadsBackEqual) {
  auto s = TarnFocusLiveStatus::make({.timestamp = kT,
                                      .senderPID = kSelf,
                                      .isRunning = true,
                                      .activeProjectName = "Kit",
                                      .focusScorePercent = 250,
                                      .isDockedInsideTarnTask = true});
  EXPECT_EQ(s.focusScorePercent, 100);
  const auto bytes = s.encoded();
  // The project name appears because it is set; the optional task id and title are unset and leave
  // no keys. Fields with defaults are written even when nobody touched them.
  EXPECT_EQ(bytes, R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":)" + std::to_string(kSelf) +
                       R"(,"isRunning":true,"isBreak":false,"sessionModeRaw":"pomodoro25","remainingSeconds":1500,)"
                       R"("totalSeconds":1500,"currentIntention":"","activeProjectName":"Kit","isShieldActive":false,)"
                       R"("lockedAppsCount":0,"blockedDomainsCount":0,"isStrictMode":false,"isAmbientPlaying":false,)"
                       R"("focusScorePercent":100,"completedSessionsToday":0,"currentStreakDays":0,)"
                       R"("todayProductiveSeconds":0,"isDockedInsideTarnTask":true})");
  EXPECT_EQ(TarnFocusLiveStatus::decode(bytes), s);
}

TEST(TarnTaskLiveStatusTests, DefaultsBoundsAndFramesAsTheyStand) {
  auto read = TarnTaskLiveStatus::decode(R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dailyCapacityMinutes, 360);
  EXPECT_EQ(read->nextBestTaskMinutes, 25);
  EXPECT_FALSE(read->miniPanelFrame);
  EXPECT_FALSE(read->isFocusDockedInside);

  read = TarnTaskLiveStatus::decode(
      R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42,"dailyCapacityMinutes":10,"nextBestTaskMinutes":2,)"
      R"("overdueCount":-4,"miniPanelFrame":{"x":1,"y":2,"width":-30,"height":40}})");
  ASSERT_TRUE(read);
  // The lower bounds are 30 minutes for the daily capacity and 5 for the next task, so 10 and 2
  // are raised, and a negative count becomes 0.
  EXPECT_EQ(read->dailyCapacityMinutes, 30);
  EXPECT_EQ(read->nextBestTaskMinutes, 5);
  EXPECT_EQ(read->overdueCount, 0);
  // The frame is the exception to the bounds: its width of -30 survives reading, whereas make
  // would turn it into 0.
  EXPECT_EQ(read->miniPanelFrame, (TarnScreenRect{1, 2, -30, 40}));
  EXPECT_EQ(TarnScreenRect::make(1, 2, -30, 40).width, 0);

  // The frame as a whole may be missing, but one without its height refuses the entire record.
  EXPECT_FALSE(TarnTaskLiveStatus::decode(
      R"({"timestamp":"2026-12-14T10:00:00Z","senderPID":42,"studioWindowFrame":{"x":1,"y":2,"width":3}})"));

  auto s = TarnTaskLiveStatus::make({.timestamp = kT,
                                     .senderPID = kSelf,
                                     .nextBestTaskTitle = "Write",
                                     .miniPanelFrame = TarnScreenRect::make(10, 20, 300, 200)});
  EXPECT_EQ(TarnTaskLiveStatus::decode(s.encoded()), s);
}

// ---- tiles ------------------------------------------------------------------

TEST(TarnLiveActivityTileTests, InitialiserClampsAndFallsBackToTheAppSymbol) {
  auto base = TarnLiveActivityTileFields{.app = TarnSuiteApp::tarnRAM,
                                         .timestamp = kT,
                                         .senderPID = kSelf,
                                         .titleEN = "Offload",
                                         .titleTR = "Boşaltma",
                                         .primaryMetric = "4 GB"};
  auto tile = TarnLiveActivityTile::make(base);
  // No symbol name was given, so make puts in the one that belongs to the app.
  EXPECT_EQ(tile.symbolName, symbolName(TarnSuiteApp::tarnRAM));
  EXPECT_FALSE(tile.progress);
  EXPECT_EQ(tile.id(), "TarnRAM");
  const auto bytes = tile.encoded();
  // Optional parts that were never set leave no key in the text, which differs from a progress of
  // zero.
  EXPECT_EQ(bytes.find("progress"), std::string::npos);
  EXPECT_EQ(bytes.find("secondaryMetric"), std::string::npos);
  EXPECT_EQ(TarnLiveActivityTile::decode(bytes), tile);

  // A progress that is present is held between 0 and 1, so 1.25 becomes 1 and -0.5 becomes 0.
  base.progress = 1.25;
  EXPECT_EQ(TarnLiveActivityTile::make(base).progress, 1.0);
  base.progress = -0.5;
  EXPECT_EQ(TarnLiveActivityTile::make(base).progress, 0.0);
}

TEST(TarnLiveActivityTileTests, ReadingIsStrictAboutToneAppAndSymbol) {
  auto tile = TarnLiveActivityTile::make({.app = TarnSuiteApp::tarnPulse,
                                          .timestamp = kT,
                                          .senderPID = kSelf,
                                          .titleEN = "CPU",
                                          .titleTR = "CPU",
                                          .primaryMetric = "12%",
                                          .progress = 0.3,
                                          .tone = TarnLiveActivityTile::Tone::warning,
                                          .priority = 4});
  auto doc = document(tile);
  EXPECT_EQ(doc["tone"], "warning");
  doc["progress"] = 1.7;  // taken as it stands
  EXPECT_EQ(TarnLiveActivityTile::decode(platform::writeJson(doc))->progress, 1.7);
  // Reading offers no fallback: an unknown tone or app, a fractional priority or a missing symbol
  // refuses the tile. In particular the app's own symbol is put in by make and not by decode.
  for (auto edit : std::vector<std::function<void(Json&)>>{
           [](Json& d) { d["tone"] = "loud"; }, [](Json& d) { d["app"] = "NotAnApp"; },
           [](Json& d) { d.erase("symbolName"); }, [](Json& d) { d["priority"] = 2.5; }}) {
    auto bad = document(tile);
    edit(bad);
    EXPECT_FALSE(decodes<TarnLiveActivityTile>(bad)) << bad.dump();
  }
}

TEST(TarnLiveActivityTileTests, TileOrderIsPriorityThenNewestAndStable) {
  auto tile = [](TarnSuiteApp app, std::int64_t priority, std::chrono::seconds offset) {
    return TarnLiveActivityTile::make({.app = app,
                                       .timestamp = kT + offset,
                                       .senderPID = kSelf,
                                       .titleEN = "",
                                       .titleTR = "",
                                       .primaryMetric = "",
                                       .priority = priority});
  };
  // The two tiles of priority 5 are ordered by time, so the one stamped ten seconds later comes
  // first. The last two are equal in priority and time and have to keep the order given here,
  // which an unstable sort would not guarantee.
  std::vector<TarnLiveActivityTile> tiles{tile(TarnSuiteApp::tarnKill, 1, 0s), tile(TarnSuiteApp::tarnRAM, 5, 0s),
                                          tile(TarnSuiteApp::tarnPulse, 5, 10s), tile(TarnSuiteApp::tarnMind, 0, 0s),
                                          tile(TarnSuiteApp::tarnMail, 0, 0s)};
  sortInTileOrder(tiles);
  std::vector<std::string> order;
  for (const auto& t : tiles) order.push_back(t.id());
  EXPECT_EQ(order, (std::vector<std::string>{"TarnPulse", "TarnRAM", "TarnKill", "TarnMind", "TarnMail"}));
}

}  // namespace

TEST(TarnScreenRectTests, ConvertsToAndFromTheSystemRectangle) {
  const double nan = std::nan("");
  struct Case {
    platform::Rect given;
    TarnScreenRect made;
  } const cases[] = {
      {{{10.5, -20}, {300, 200.25}}, {10.5, -20, 300, 200.25}},
      {{{1, 2}, {-30, 40}}, {1, 2, 0, 40}},
      {{{1, 2}, {30, nan}}, {1, 2, 30, 0}},
      {{{-5, 7}, {-0.5, -1}}, {-5, 7, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnScreenRect::make(c.given), c.made) << c.given.origin.x << " " << c.given.size.width;
    EXPECT_EQ(c.made.nsRect(), (platform::Rect{{c.made.x, c.made.y}, {c.made.width, c.made.height}}));
  }
  // A frame read from a file keeps its values on the way out.
  EXPECT_EQ((TarnScreenRect{1, 2, -30, 40}).nsRect(), (platform::Rect{{1, 2}, {-30, 40}}));
}
