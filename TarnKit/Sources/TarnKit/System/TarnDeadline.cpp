#include "TarnKit/System/TarnDeadline.hpp"

#include <functional>

namespace tarnkit {

namespace {

// Past this a limit cannot pass within any run, and adding it to the clock could overflow.
constexpr auto longestLimit = std::chrono::hours(24 * 365 * 100);

}  // namespace

TarnDeadline::TarnDeadline(std::chrono::milliseconds limit, std::stop_token outer, Timer timer) {
  if (limit < longestLimit) due_ = std::chrono::steady_clock::now() + limit;
  if (due_ && timer == Timer::ownThread) {
    const auto due = *due_;
    timer_ = std::jthread([this, due](std::stop_token stop) {
      platform::MutexLock lock(mutex_);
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
  if (due_ && std::chrono::steady_clock::now() >= *due_) end(Outcome::expired);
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
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace tarnkit
