#include "TarnKit/System/TarnDeadline.hpp"

#include <cstdint>
#include <functional>

namespace tarnkit {

TarnDeadline::TarnDeadline(std::chrono::milliseconds limit, std::stop_token outer, Timer timer) {
  if (limit < longestLimit) due_ = std::chrono::steady_clock::now() + limit;
  if (due_ && timer == Timer::ownThread) {
    const auto due = *due_;
    timer_ = std::jthread([this, due](std::stop_token stop) {
      std::unique_lock lock(mutex_);
      // wait_until with a stop token returns early only when the deadline is
      // being destroyed.
      timerWake_.wait_until(lock, stop, due, [] { return false; });
      if (stop.stop_requested()) return;
      lock.unlock();
      end(Outcome::expired);
    });
  }
  onOuterStop_.emplace(std::move(outer), std::function<void()>([this] { end(Outcome::stopped); }));
}

std::chrono::milliseconds TarnDeadline::limitFromSeconds(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);  // also not a number
  const double longest = std::chrono::duration<double>(longestLimit).count();
  if (seconds >= longest) return longestLimit;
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
    std::lock_guard lock(mutex_);
    if (outcome_) return;
    outcome_ = outcome;
  }
  // Outside the lock: the work's stop callbacks (signalling a process group) run here.
  source_.request_stop();
}

void TarnDeadline::expireIfDue() {
  if (due_ && std::chrono::steady_clock::now() >= *due_) end(Outcome::expired);
}

TarnDeadline::Outcome TarnDeadline::finish() {
  std::lock_guard lock(mutex_);
  if (!outcome_) outcome_ = Outcome::finished;
  return *outcome_;
}

bool TarnDeadline::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace tarnkit
