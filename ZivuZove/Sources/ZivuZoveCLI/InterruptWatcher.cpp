#include "ZivuZoveCLI/InterruptWatcher.hpp"

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <system_error>

namespace zivuzove {
namespace {

using Clock = std::chrono::steady_clock;

// The watcher's own wake-up: the destructor sends it to the watcher thread alone,
// so ending the watcher never waits out a polling tick.
int wakeSignal() { return SIGRTMIN; }

timespec asTimespec(Clock::duration span) {
  const auto left = std::max(span, Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {.tv_sec = static_cast<time_t>(seconds.count()),
          .tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

// Ends the process by `signal` once `after` has passed, whatever its other
// threads are doing then, on a thread that does nothing else: any other may be
// stuck where a handled signal cannot reach it (a file system holding an open,
// say). Raised there with its default action, the signal ends every thread,
// even one in a sleep that only a fatal signal breaks. Without a thread (none
// left to start), the watcher's own wait until the deadline has to do.
void armDeadline(int signal, std::chrono::milliseconds after) {
  try {
    std::thread([signal, until = Clock::now() + after] {
      std::this_thread::sleep_until(until);
      InterruptWatcher::endProcessBy(signal);
    }).detach();  // never joined: the process ends by it or before it
  } catch (const std::system_error&) {
    // the watcher's wait until the deadline ends the process instead
  }
}

// A signal ignored from the start was ignored by whoever started the command
// (nohup, a shell's `trap '' INT`, a shell's background job), and stays so.
bool inheritedAsIgnored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}

}  // namespace

InterruptWatcher::InterruptWatcher(Options options) : options_(std::move(options)) {
  sigemptyset(&signals_);
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    if (!inheritedAsIgnored(s)) sigaddset(&signals_, s);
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

void InterruptWatcher::endProcessBy(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal could not end the process
}

int InterruptWatcher::next(const Clock::time_point* until) const {
  int s = 0;
  if (until == nullptr) {
    s = sigwaitinfo(&signals_, nullptr);
  } else {
    const timespec left = asTimespec(*until - Clock::now());
    s = sigtimedwait(&signals_, nullptr, &left);
  }
  return s <= 0 || s == wakeSignal() ? 0 : s;
}

bool InterruptWatcher::waitUntil(Clock::time_point until, const std::stop_token& stop) const {
  while (Clock::now() < until && !stop.stop_requested()) next(&until);
  return stop.stop_requested();
}

void InterruptWatcher::watch(std::stop_token stop) {
  int first = 0;
  while (first == 0 && !stop.stop_requested()) first = next(nullptr);
  if (first == 0) return;
  received_ = first;
  const auto takenAt = Clock::now();
  armDeadline(first, options_.deadline);
  if (options_.onFirstSignal) options_.onFirstSignal(first);

  if (waitUntil(takenAt + options_.patience, stop)) return;
  if (options_.onOverdue) options_.onOverdue(first);
  if (waitUntil(takenAt + options_.deadline, stop)) return;
  endProcessBy(first);
}

}  // namespace zivuzove
