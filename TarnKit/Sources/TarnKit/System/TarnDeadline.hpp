// A time limit on a piece of work that runs on the caller's thread. The work takes
// token(), which is stopped when the limit passes or when the outer stop token (a
// cancelled run, a closing window) is stopped, whichever comes first; the work then
// ends promptly (a child process is signalled through the runner's stop token, an
// HTTP request through the client's). finish() tells what ended it.
//
// The suite bridge's tool calls and the workflow engine's timed steps use it. One
// timer thread per deadline, which the destructor stops and joins, so nothing of a
// deadline outlives it, unless the work keeps the time itself (Timer::keptByWork):
// it then waits at most until due() and calls expireIfDue(), as the process
// runner's own wait does, and no thread is started. The time is the steady
// clock's unless the caller hands in a clock of its own (a test clock, say). All
// members are safe from any thread.
#pragma once

#include "Platform/Runtime/Mutex.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

namespace tarnkit {

class TarnDeadline {
 public:
  enum class Outcome { finished, expired, stopped };

  // No timer at all (as is any limit of a century or more): only the outer token
  // can stop the work.
  static constexpr std::chrono::milliseconds unlimited = std::chrono::milliseconds::max();

  // The longest limit a time given in seconds turns into: a century, which no
  // run outlasts and which any clock's reading can still be moved by.
  static constexpr std::chrono::milliseconds longestLimit = std::chrono::hours(24 * 365 * 100);

  // A time in seconds from outside (a setting, a step, a peer's answer) as a
  // limit: not a number and negatives as 0, anything from longestLimit on
  // (infinity included) as longestLimit, so `now() + limitFromSeconds(s)` of
  // any clock never overflows into the past.
  static std::chrono::milliseconds limitFromSeconds(double seconds);

  // Who watches the clock: a timer thread of the deadline's own, or the work.
  enum class Timer { ownThread, keptByWork };

  // Where a deadline reads the time and how its timer waits; each left empty is
  // the steady clock's. `sleep` waits the duration unless the token is stopped
  // first (false when it was), as sleep() does.
  struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep;
  };

  explicit TarnDeadline(std::chrono::milliseconds limit, std::stop_token outer = {}, Timer timer = Timer::ownThread,
                        Clock clock = {});
  ~TarnDeadline();
  TarnDeadline(const TarnDeadline&) = delete;
  TarnDeadline& operator=(const TarnDeadline&) = delete;

  // What the work watches.
  std::stop_token token() const { return source_.get_token(); }

  // Called when the work has ended: whether it ended on its own (also when the limit
  // or a stop comes later, or at the same moment), or because the limit passed or
  // the outer token was stopped first.
  Outcome finish();

  // When the limit passes; none for an unlimited deadline.
  std::optional<std::chrono::steady_clock::time_point> due() const { return due_; }

  // Ends the work as expired once due() has passed; for work that keeps the time
  // itself. Does nothing before that, or when the work has already ended.
  void expireIfDue();

  // Waits `duration` unless `stop` is stopped first; false when it was.
  static bool sleep(std::chrono::milliseconds duration, std::stop_token stop);

 private:
  // Records the first end and stops the work's token when it is not the work's own.
  void end(Outcome outcome);

  Clock clock_;
  platform::Mutex mutex_;  // guards outcome_; due_ is fixed at construction
  std::optional<std::chrono::steady_clock::time_point> due_;
  std::optional<Outcome> outcome_ GUARDED_BY(mutex_);
  std::stop_source source_;
  std::optional<std::stop_callback<std::function<void()>>> onOuterStop_;
  std::jthread timer_;
};

}  // namespace tarnkit
