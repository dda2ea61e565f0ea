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
// runner's own wait does, and no thread is started. All members are safe from any
// thread.
#pragma once

#include "Platform/Runtime/Mutex.hpp"

#include <chrono>
#include <functional>
#include <condition_variable>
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

  // Who watches the clock: a timer thread of the deadline's own, or the work.
  enum class Timer { ownThread, keptByWork };

  explicit TarnDeadline(std::chrono::milliseconds limit, std::stop_token outer = {}, Timer timer = Timer::ownThread);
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

  // Guards the outcome; the timer thread waits on it. due_ is fixed at construction.
  platform::Mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> due_;
  std::optional<Outcome> outcome_ GUARDED_BY(mutex_);
  std::stop_source source_;
  std::condition_variable_any timerWake_;
  std::optional<std::stop_callback<std::function<void()>>> onOuterStop_;
  std::jthread timer_;
};

}  // namespace tarnkit
