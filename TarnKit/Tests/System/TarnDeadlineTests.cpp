/*
 * Checks how TarnDeadline puts a time limit on work and reports how it ended. A deadline hands out
 * a stop token; the limit or an outer token stops it, and finish then answers finished, expired or
 * stopped. The limit is watched either by the deadline's own timer or by the work itself, which
 * reads due and calls expireIfDue. Several tests pass the token to TarnProcessRunner to show that
 * a child process really ends. Upper time bounds are kept far below the length of the work, so a
 * slow machine still passes while a missed stop fails.
 */
#include "TarnKit/System/TarnDeadline.hpp"

#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using DeadlineOutcome = TarnDeadline::Outcome;

// Work that waits for its stop token and then takes a moment to wind down.
void waitForStop(std::stop_token stop, std::atomic<bool>& ended) {
  // Sleeps far longer than the limits in use, so a return within the tests' bounds means the token
  // woke it.
  TarnDeadline::sleep(30s, stop);
  std::this_thread::sleep_for(50ms);
  ended = true;
}

TEST(TarnDeadline, WorkThatEndsFirstWinsAndTheTimerNeverFires) {
  auto start = Clock::now();
  TarnDeadline deadline(5s);
  EXPECT_FALSE(deadline.token().stop_requested());
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::finished);
  // A finished deadline must leave its token alone. Asking finish again gives the same outcome,
  // and the bound of one second shows that neither call waits out the five-second limit.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(deadline.token().stop_requested());
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::finished);
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(TarnDeadline, LimitStopsTheWork) {
  std::atomic<bool> ended{false};
  auto start = Clock::now();
  TarnDeadline deadline(200ms);
  // Runs on the test's own thread, so the elapsed time is the 200 ms limit plus 50 ms of winding
  // down.
  waitForStop(deadline.token(), ended);
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::expired);
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(ended);
}

TEST(TarnDeadline, OuterStopEndsTheWorkBeforeTheLimit) {
  std::stop_source run;
  std::atomic<bool> ended{false};
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    run.request_stop();
  });
  auto start = Clock::now();
  // The outer stop comes after about 100 ms, long before the 10 s limit, so the outcome has to
  // name the outer stop and not the limit.
  TarnDeadline deadline(10s, run.get_token());
  waitForStop(deadline.token(), ended);
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::stopped);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(TarnDeadline, AlreadyStoppedOuterTokenStopsAtOnce) {
  std::stop_source run;
  run.request_stop();
  TarnDeadline deadline(TarnDeadline::unlimited, run.get_token());
  // The token is already stopped when the constructor returns, so work that checks it first never
  // begins.
  EXPECT_TRUE(deadline.token().stop_requested());
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::stopped);
}

TEST(TarnDeadline, UnlimitedAndCenturyLimitsNeverExpire) {
  // Two hundred years are 1,752,000 hours, or about 6.3e18 ns, not far below the 64-bit maximum of
  // 9.2e18. A due time that overflowed into the past would show up as expired right after the
  // start.
  for (auto limit : {TarnDeadline::unlimited, std::chrono::milliseconds(std::chrono::hours(24 * 365 * 200))}) {
    TarnDeadline deadline(limit);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(deadline.finish(), DeadlineOutcome::finished);
  }
}

// The whole road: the limit ends a child process's whole group through the
// runner's stop token.
TEST(TarnDeadline, LimitEndsAChildProcess) {
  auto start = Clock::now();
  TarnDeadline deadline(300ms);
  // With two commands the shell has to stay and run the first sleep as a child of its own, so
  // there is a group to end and not just one process.
  EXPECT_THROW(TarnProcessRunner::run(
                   {.executable = "/bin/sh", .arguments = {"-c", "sleep 30; sleep 30"}, .stopToken = deadline.token()}),
               TarnProcessError);
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::expired);
  EXPECT_LT(Clock::now() - start, 3s);
}

// A limit kept by the work: no timer fires on its own, and the runner's own wait
// ends the child's group when the limit passes.
TEST(TarnDeadline, LimitKeptByTheRunnerEndsAChildProcess) {
  // The limit passes unnoticed here: finish answers finished after 60 ms of a 20 ms limit, because
  // nobody called expireIfDue. Work that keeps the limit must make that call itself.
  TarnDeadline idle(20ms, {}, TarnDeadline::Timer::keptByWork);
  std::this_thread::sleep_for(60ms);
  EXPECT_FALSE(idle.token().stop_requested()) << "a deadline kept by the work fired by itself";
  EXPECT_EQ(idle.finish(), DeadlineOutcome::finished);

  auto start = Clock::now();
  TarnDeadline deadline(300ms, {}, TarnDeadline::Timer::keptByWork);
  ASSERT_TRUE(deadline.due());
  // The runner waits until expiresAt and then calls onExpiry, which lets the deadline record the
  // expiry and stop its token. Without that callback finish would have no expiry to report.
  EXPECT_THROW(TarnProcessRunner::run({.executable = "/bin/sh",
                                       .arguments = {"-c", "sleep 30; sleep 30"},
                                       .stopToken = deadline.token(),
                                       .expiresAt = deadline.due(),
                                       .onExpiry = [&] { deadline.expireIfDue(); }}),
               TarnProcessError);
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::expired);
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_LT(Clock::now() - start, 3s);
}

// A limit that passed before the run began never starts the child, as with a timer.
TEST(TarnDeadline, LimitKeptByTheRunnerThatAlreadyPassedNeverStartsTheChild) {
  // The process id in the name keeps test programs running side by side from seeing each other's
  // marker.
  const auto marker = std::filesystem::temp_directory_path() / ("deadline-marker-" + std::to_string(::getpid()));
  TarnDeadline deadline(0ms, {}, TarnDeadline::Timer::keptByWork);
  // The first argument after the command text becomes the shell's $0, so the path reaches touch
  // without being pasted into shell code.
  EXPECT_THROW(TarnProcessRunner::run({.executable = "/bin/sh",
                                       .arguments = {"-c", "touch \"$0\"", marker.string()},
                                       .stopToken = deadline.token(),
                                       .expiresAt = deadline.due(),
                                       .onExpiry = [&] { deadline.expireIfDue(); }}),
               TarnProcessError);
  EXPECT_EQ(deadline.finish(), DeadlineOutcome::expired);
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

// A deadline on a clock of the caller's own reads that clock and waits through its
// sleep: an hour's limit passes as soon as that clock says so.
TEST(TarnDeadline, ClockOfTheCallersOwnDecidesWhenTheLimitPasses) {
  // Guards now and slept, since the deadline's timer thread can call the clock while the test
  // thread uses it.
  std::mutex mutex;
  Clock::time_point now{};
  std::vector<std::chrono::milliseconds> slept;
  TarnDeadline::Clock clock{.now =
                                [&] {
                                  std::lock_guard lock(mutex);
                                  return now;
                                },
                            .sleep =
                                [&](std::chrono::milliseconds duration, std::stop_token) {
                                  // Moves the time forward instead of waiting. The answer true
                                  // means the full time was slept, as with TarnDeadline::sleep.
                                  std::lock_guard lock(mutex);
                                  slept.push_back(duration);
                                  now += duration;
                                  return true;
                                }};
  {
    TarnDeadline deadline(1h, {}, TarnDeadline::Timer::ownThread, clock);
    std::mutex wakeMutex;
    std::condition_variable_any wake;
    // Registered before this thread locks wakeMutex: on a token that is already stopped the
    // callback runs right here, and it takes that mutex itself. Holding the mutex while notifying
    // means a stop cannot slip in between the check of the condition and the wait.
    std::stop_callback woken(deadline.token(), [&] {
      std::lock_guard held(wakeMutex);
      wake.notify_all();
    });
    std::unique_lock lock(wakeMutex);
    EXPECT_TRUE(wake.wait_for(lock, 30s, [&] { return deadline.token().stop_requested(); }));
    EXPECT_EQ(deadline.finish(), DeadlineOutcome::expired);
  }
  // One entry shows that the timer asked for the whole hour in a single sleep.
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{1h});

  TarnDeadline kept(1h, {}, TarnDeadline::Timer::keptByWork, clock);
  // The first deadline moved the clock to 1h, so this one is due at 2h. The sleep below brings the
  // clock to exactly 2h, which already counts as passed.
  EXPECT_EQ(kept.due(), now + 1h);
  kept.expireIfDue();
  EXPECT_FALSE(kept.token().stop_requested());
  clock.sleep(1h, {});
  kept.expireIfDue();
  EXPECT_EQ(kept.finish(), DeadlineOutcome::expired);
}

TEST(TarnDeadline, SleepEndsEarlyOnlyWhenStopped) {
  auto start = Clock::now();
  EXPECT_TRUE(TarnDeadline::sleep(100ms, {}));
  EXPECT_GE(Clock::now() - start, 100ms);

  std::stop_source run;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(50ms);
    run.request_stop();
  });
  start = Clock::now();
  EXPECT_FALSE(TarnDeadline::sleep(10s, run.get_token()));
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(TarnDeadline, SecondsFromOutsideBecomeALimitThatNeverLiesInThePast) {
  const double inf = std::numeric_limits<double>::infinity();
  // Negative values and NaN become zero, and large ones are cut to longestLimit. The cut lies
  // between 1e9 s, about 32 years and kept as it is, and 1e10 s, about 317 years. The last row
  // rounds up to 2^63 as a double, which no longer fits a 64-bit integer.
  const struct {
    double seconds;
    std::chrono::milliseconds limit;
  } cases[] = {
      {1.5, 1500ms},
      {0, 0ms},
      {-3, 0ms},
      {-inf, 0ms},
      {std::nan(""), 0ms},
      {1e9, 1'000'000'000'000ms},
      {1e10, TarnDeadline::longestLimit},
      {inf, TarnDeadline::longestLimit},
      {1e300, TarnDeadline::longestLimit},
      {double(std::numeric_limits<std::int64_t>::max()), TarnDeadline::longestLimit},
  };
  for (const auto& c : cases) {
    const auto limit = TarnDeadline::limitFromSeconds(c.seconds);
    EXPECT_EQ(limit, c.limit) << c.seconds;
    // Any clock's reading moved by it still lies ahead.
    EXPECT_GE(Clock::now() + limit, Clock::now() - 1s) << c.seconds;
    EXPECT_GE(std::chrono::system_clock::now() + limit, std::chrono::system_clock::now() - 1s) << c.seconds;
  }
  // A deadline of the longest limit starts no timer: it never passes.
  TarnDeadline deadline(TarnDeadline::limitFromSeconds(inf));
  EXPECT_FALSE(deadline.due().has_value());
}

}  // namespace
}  // namespace tarnkit
