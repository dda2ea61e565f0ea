#include "ZivuZoveCore/Engine/FlowTimeoutRace.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zivuzove {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Work that waits for its stop token, noting when it was told to stop and when it
// really ended.
std::function<std::string(std::stop_token)> waitingWork(std::atomic<bool>& ended) {
  return [&ended](std::stop_token stop) -> std::string {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, 30s, [] { return false; });
    std::this_thread::sleep_for(50ms);  // a loser that takes a moment to wind down
    ended = true;
    return "late";
  };
}

TEST(FlowTimeoutRace, EffectiveLimit) {
  EXPECT_EQ(effectiveTimeLimit(0.2), 1.0);
  EXPECT_EQ(effectiveTimeLimit(0), 1.0);
  EXPECT_EQ(effectiveTimeLimit(-5), 1.0);
  EXPECT_EQ(effectiveTimeLimit(std::nan("")), 1.0);
  EXPECT_EQ(effectiveTimeLimit(30), 30.0);
  EXPECT_EQ(effectiveTimeLimit(1e300), 365.0 * 24 * 3600);
  EXPECT_EQ(effectiveTimeLimit(std::numeric_limits<double>::infinity()), 365.0 * 24 * 3600);
}

TEST(FlowTimeoutRace, WorkThatFinishesFirstWinsAndTimerNeverFires) {
  std::atomic<int> timeouts{0};
  auto start = Clock::now();
  std::string out = runWithTimeout<std::string>(
      5, [&] { ++timeouts; }, [](std::stop_token) { return std::string("done"); });
  EXPECT_EQ(out, "done");
  EXPECT_LT(secondsSince(start), 1.0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(timeouts, 0);
}

TEST(FlowTimeoutRace, WorkErrorIsPassedOn) {
  EXPECT_THROW(runWithTimeout<std::string>(
                   5, nullptr, [](std::stop_token) -> std::string { throw std::runtime_error("boom"); }),
               std::runtime_error);
}

TEST(FlowTimeoutRace, TimeoutStopsAndAwaitsTheWork) {
  std::atomic<int> timeouts{0};
  std::atomic<bool> ended{false};
  auto start = Clock::now();
  try {
    runWithTimeout<std::string>(0.2, [&] { ++timeouts; }, waitingWork(ended));
    FAIL() << "no timeout";
  } catch (const FlowExecutionError& e) {
    ASSERT_TRUE(std::holds_alternative<FlowExecutionError::StepTimedOut>(e.kind()));
    EXPECT_EQ(std::get<FlowExecutionError::StepTimedOut>(e.kind()).seconds, 1.0);
  }
  double elapsed = secondsSince(start);
  EXPECT_GE(elapsed, 1.0);
  EXPECT_LT(elapsed, 2.5);
  EXPECT_EQ(timeouts, 1);
  EXPECT_TRUE(ended) << "the race returned before its loser had ended";
}

TEST(FlowTimeoutRace, CancellationOfTheRunEndsTheRace) {
  std::stop_source run;
  std::atomic<bool> ended{false};
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    run.request_stop();
  });
  auto start = Clock::now();
  EXPECT_THROW(runWithTimeout<std::string>(10, nullptr, waitingWork(ended), run.get_token()), FlowTaskCancelled);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_TRUE(ended);
}

TEST(FlowTimeoutRace, SleepUnlessCancelled) {
  auto start = Clock::now();
  sleepUnlessCancelled(100ms, {});
  EXPECT_GE(secondsSince(start), 0.1);

  std::stop_source run;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(50ms);
    run.request_stop();
  });
  start = Clock::now();
  EXPECT_THROW(sleepUnlessCancelled(10s, run.get_token()), FlowTaskCancelled);
  EXPECT_LT(secondsSince(start), 2.0);
}

}  // namespace
}  // namespace zivuzove
