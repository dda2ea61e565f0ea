#include "ZivuZoveCore/Engine/FlowTimeoutRace.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include <algorithm>
#include <cmath>

namespace zivuzove {
namespace {

// Limits past a year are clamped rather than refused: a stored step may carry
// any number, and a year is as good as forever for one run.
constexpr double maximumLimitSeconds = 365.0 * 24 * 60 * 60;

std::chrono::milliseconds wholeMilliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

}  // namespace

double effectiveTimeLimit(double seconds) {
  if (std::isnan(seconds)) return 1.0;
  return std::clamp(seconds, 1.0, maximumLimitSeconds);
}

void throwStepTimedOut(double limitSeconds) { throw FlowExecutionError::stepTimedOut(limitSeconds); }

void sleepUnlessCancelled(std::chrono::milliseconds duration, std::stop_token cancellation) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // wait_for with a stop token returns early, with the predicate still false,
  // only when a stop was requested.
  wake.wait_for(lock, cancellation, duration, [] { return false; });
  if (cancellation.stop_requested()) throw FlowTaskCancelled();
}

namespace detail {

RaceOutcome awaitRace(RaceSignal& signal, double limitSeconds, std::stop_token cancellation) {
  bool cancelled = false;
  std::stop_callback onCancel(cancellation, [&] {
    {
      std::lock_guard lock(signal.mutex);
      cancelled = true;
    }
    signal.changed.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + wholeMilliseconds(limitSeconds);
  std::unique_lock lock(signal.mutex);
  bool ended = signal.changed.wait_until(lock, deadline, [&] { return signal.finished || cancelled; });
  if (!ended) return RaceOutcome::timedOut;
  return signal.finished ? RaceOutcome::finished : RaceOutcome::cancelled;
}

}  // namespace detail
}  // namespace zivuzove
