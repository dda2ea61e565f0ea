// Takes SIGINT, SIGTERM and SIGHUP for the `run` command on a thread of its own,
// so that a signal is seen whatever the main thread is blocked in. At the first
// signal it calls onFirstSignal (the run command cancels its run there); when the
// watcher is still alive `patience` later, the main thread has not ended the run
// in time and onOverdue is called to end it in its place. Later signals are taken
// and change nothing: the first one decides how the command ends.
//
// The command ends by that first signal itself, as a program that does not catch
// it would, so that a shell running it in a script stops there too: whoever ends
// the run calls endProcessBy once the run is recorded and printed. And `deadline`
// after the first signal the process ends so whatever any thread is doing then
// (writing to a pipe nobody reads, say): a thread started at the first signal
// sees to it, even after the watcher is destroyed.
//
// A signal that the process inherited as ignored (under nohup, or `trap '' INT`
// in the shell that started it) stays ignored and is not watched.
//
// The watched signals are blocked from construction on, on the constructing
// thread and on every thread it starts later, so only the watcher takes them;
// child processes get a clean mask from the process runner. Construct it on the
// main thread before any other thread is started; destroy it on the same thread.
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
    // passed, unless the watcher was destroyed first. It must not wait for
    // anything without a bound.
    std::function<void(int signal)> onOverdue;
    // How long after the first signal the process ends by that signal, at the
    // latest; at least `patience`.
    std::chrono::milliseconds deadline{0};
  };

  explicit InterruptWatcher(Options options);
  // Stops the watcher. Without a signal taken, the thread's signal mask is
  // restored; after one, the signals stay blocked, so that a later one cannot end
  // the process other than the first one decided, and the deadline still holds.
  ~InterruptWatcher() { stop(); }
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Ends the watcher (nothing is called after this returns) and gives the first
  // signal it took, or 0.
  int stop();

  // Ends the process by `signal`: its default action restored, unblocked on the
  // calling thread and raised there. Only async-signal-safe calls; callable from
  // any thread.
  [[noreturn]] static void endProcessBy(int signal);

 private:
  void watch(std::stop_token stop);
  // The next of the watched signals, or 0 for a wake-up or when `until` passed.
  int next(const std::chrono::steady_clock::time_point* until) const;
  // Waits, taking signals, until `until` or a stop; whether it was stopped.
  bool waitUntil(std::chrono::steady_clock::time_point until, const std::stop_token& stop) const;

  Options options_;
  sigset_t signals_{};
  sigset_t previous_{};
  int received_ = 0;  // written by the watcher thread, read once it has ended
  std::jthread watcher_;
};

}  // namespace zivuzove
