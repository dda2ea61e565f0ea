// The engine's one way of putting a time limit on a piece of work: the work runs
// on its own thread and races a timer. Whichever ends first decides; the loser is
// told to stop (its stop token) and awaited before the race returns, so nothing
// of a raced step outlives it. Shell, archive, webhook and AI steps run through it.
#pragma once

#include "ZivuZoveCore/Engine/FlowTaskCancelled.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace zivuzove {

// The limit a race uses for a requested number of seconds: at least 1 (also for
// zero, negative and not-a-number requests), at most one year.
double effectiveTimeLimit(double seconds);

// Throws FlowExecutionError::stepTimedOut with the limit used.
[[noreturn]] void throwStepTimedOut(double limitSeconds);

// Waits `duration`, or throws FlowTaskCancelled as soon as `cancellation` is
// requested.
void sleepUnlessCancelled(std::chrono::milliseconds duration, std::stop_token cancellation);

namespace detail {

struct RaceSignal {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
};

enum class RaceOutcome { finished, timedOut, cancelled };

// Waits until the work reports, the limit passes or the run is cancelled; a
// finished work wins over a cancellation that arrives at the same moment.
RaceOutcome awaitRace(RaceSignal& signal, double limitSeconds, std::stop_token cancellation);

}  // namespace detail

// Runs `operation` against a timer of effectiveTimeLimit(seconds). Returns the
// operation's value or rethrows its error when it ends first. When the timer ends
// first, calls `onTimeout` (if given), stops and awaits the operation and throws
// stepTimedOut. When `cancellation` is requested first, stops and awaits the
// operation and throws FlowTaskCancelled.
template <class T>
T runWithTimeout(double seconds, const std::function<void()>& onTimeout,
                 const std::function<T(std::stop_token)>& operation, std::stop_token cancellation = {}) {
  const double limit = effectiveTimeLimit(seconds);
  detail::RaceSignal signal;
  std::optional<T> value;
  std::exception_ptr error;
  std::jthread work([&](std::stop_token stop) {
    try {
      value.emplace(operation(stop));
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(signal.mutex);
      signal.finished = true;
    }
    signal.changed.notify_all();
  });

  const auto outcome = detail::awaitRace(signal, limit, cancellation);
  if (outcome == detail::RaceOutcome::timedOut && onTimeout) onTimeout();
  work.request_stop();
  work.join();

  switch (outcome) {
    case detail::RaceOutcome::finished:
      if (error) std::rethrow_exception(error);
      return std::move(*value);
    case detail::RaceOutcome::timedOut:
      throwStepTimedOut(limit);
    case detail::RaceOutcome::cancelled:
      break;
  }
  throw FlowTaskCancelled();
}

}  // namespace zivuzove
