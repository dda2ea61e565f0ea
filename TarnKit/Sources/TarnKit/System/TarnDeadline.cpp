/*
 * Settles a race between the time limit, the outer stop and the work's own finish: whichever first
 * sets outcome_ under the mutex wins, and later ones leave it alone. An expiry or outer stop goes
 * through end(), which also stops the work's token; finish() only records and reports.
 */
#include "TarnKit/System/TarnDeadline.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>

namespace tarnkit {

TarnDeadline::TarnDeadline(std::chrono::milliseconds limit, std::stop_token outer, Timer timer, Clock clock)
    : clock_(std::move(clock)) {
  if (!clock_.now) clock_.now = [] { return std::chrono::steady_clock::now(); };
  if (!clock_.sleep) clock_.sleep = sleep;
  // Set before the timer thread starts, because that thread reads it without the lock.
  if (limit < longestLimit) due_ = clock_.now() + limit;
  if (due_ && timer == Timer::ownThread) {
    timer_ = std::jthread([this](std::stop_token stop) {
      // The sleep ends early only when the deadline is being destroyed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due_ - clock_.now());
      if (left.count() > 0 && !clock_.sleep(left, stop)) return;
      if (stop.stop_requested()) return;
      end(Outcome::expired);
    });
  }
  // If the outer token is already stopped, this callback runs at once, inside the constructor.
  onOuterStop_.emplace(std::move(outer), std::function<void()>([this] { end(Outcome::stopped); }));
}

std::chrono::milliseconds TarnDeadline::limitFromSeconds(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);  // also not a number
  const double longest = std::chrono::duration<double>(longestLimit).count();
  if (seconds >= longest) return longestLimit;
  // Fractions of a millisecond are cut off: 1.5 gives 1500, 0.0004 gives 0.
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

TarnDeadline::~TarnDeadline() {
  onOuterStop_.reset();  // blocks until a stop callback under way has returned
  if (timer_.joinable()) {
    timer_.request_stop();
    timer_.join();
  }
}

void TarnDeadline::end(Outcome outcome) {
  {
    platform::MutexLock lock(mutex_);
    if (outcome_) return;
    outcome_ = outcome;
  }
  // Outside the lock: the work's stop callbacks (signalling a process group) run here.
  source_.request_stop();
}

void TarnDeadline::expireIfDue() {
  if (due_ && clock_.now() >= *due_) end(Outcome::expired);
}

TarnDeadline::Outcome TarnDeadline::finish() {
  platform::MutexLock lock(mutex_);
  if (!outcome_) outcome_ = Outcome::finished;
  return *outcome_;
}

bool TarnDeadline::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
  platform::Mutex mutex;
  std::condition_variable_any wake;
  platform::MutexLock lock(mutex);
  // The predicate stays false so that a spurious wake-up does not end the wait.
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace tarnkit
