#include "ZivuZoveCLI/InterruptWatcher.hpp"

#include <pthread.h>
#include <algorithm>
#include <ctime>

namespace zivuzove {
namespace {

using Clock = std::chrono::steady_clock;

// The watcher's own wake-up: the destructor sends it to the watcher thread alone,
// so ending the watcher never waits out a polling tick.
int wakeSignal() { return SIGRTMIN; }

timespec remainingUntil(Clock::time_point until) {
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {.tv_sec = static_cast<time_t>(seconds.count()),
          .tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

}  // namespace

InterruptWatcher::InterruptWatcher(Options options) : options_(std::move(options)) {
  sigemptyset(&signals_);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
  sigaddset(&signals_, wakeSignal());
  pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
  watcher_ = std::jthread([this](std::stop_token stop) { watch(std::move(stop)); });
}

int InterruptWatcher::stop() {
  if (watcher_.joinable()) {
    watcher_.request_stop();
    pthread_kill(watcher_.native_handle(), wakeSignal());
    watcher_.join();
    if (received_ == 0) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  return received_;
}

int InterruptWatcher::next(const Clock::time_point* until) const {
  int s = 0;
  if (until == nullptr) {
    s = sigwaitinfo(&signals_, nullptr);
  } else {
    const timespec left = remainingUntil(*until);
    s = sigtimedwait(&signals_, nullptr, &left);
  }
  return s <= 0 || s == wakeSignal() ? 0 : s;
}

void InterruptWatcher::watch(std::stop_token stop) {
  int first = 0;
  while (first == 0 && !stop.stop_requested()) first = next(nullptr);
  if (first == 0) return;
  received_ = first;
  if (options_.onFirstSignal) options_.onFirstSignal(first);

  const auto due = Clock::now() + options_.patience;
  while (Clock::now() < due && !stop.stop_requested()) next(&due);
  if (stop.stop_requested()) return;
  if (options_.onOverdue) options_.onOverdue(first);
  while (!stop.stop_requested()) next(nullptr);
}

}  // namespace zivuzove
