// Takes SIGINT, SIGTERM and SIGHUP for the `run` command on a thread of its own,
// so that a signal is seen whatever the main thread is blocked in. At the first
// signal it calls onFirstSignal (the run command cancels its run there); when the
// watcher is still alive `patience` later, the main thread has not ended the run
// in time and onOverdue is called to end it in its place. Later signals are taken
// and change nothing: the first one decides how the command ends.
//
// The signals are blocked from construction on, on the constructing thread and on
// every thread it starts later, so only the watcher takes them; child processes
// get a clean mask from the process runner. Construct it on the main thread
// before any other thread is started; destroy it on the same thread.
#pragma once

#include <signal.h>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace zivuzove {

class InterruptWatcher {
 public:
  struct Options {
    // Called on the watcher's thread with the first signal.
    std::function<void(int signal)> onFirstSignal;
    // How long after the first signal the main thread may take to end the run.
    std::chrono::milliseconds patience{0};
    // Called on the watcher's thread with the first signal once `patience` has
    // passed, unless the watcher was destroyed first.
    std::function<void(int signal)> onOverdue;
  };

  explicit InterruptWatcher(Options options);
  // Stops the watcher. Without a signal taken, the thread's signal mask is
  // restored; after one, the signals stay blocked, so that a later one cannot end
  // the process other than the first one decided.
  ~InterruptWatcher() { stop(); }
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Ends the watcher (nothing is called after this returns) and gives the first
  // signal it took, or 0.
  int stop();

 private:
  void watch(std::stop_token stop);
  // The next of the watched signals, or 0 for a wake-up or when `until` passed.
  int next(const std::chrono::steady_clock::time_point* until) const;

  Options options_;
  sigset_t signals_{};
  sigset_t previous_{};
  int received_ = 0;  // written by the watcher thread, read once it has ended
  std::jthread watcher_;
};

}  // namespace zivuzove
