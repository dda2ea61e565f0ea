// The main queue: work posted from any thread runs, in order, on the thread that
// runs the queue (the main thread), on the GLib main context. GLib is loaded when
// the queue is first used, not before: a program that only holds an
// OwnershipScope and hops to the main queue from its own thread never loads it.
#pragma once

#include <chrono>
#include <functional>

namespace platform::MainQueue {

// Schedules `work` to run on the main queue; callable from any thread.
void post(std::function<void()> work);

// Schedules `work` after `delay`.
void postAfter(std::chrono::milliseconds delay, std::function<void()> work);

// Runs posted work on the calling thread until `done()` returns true (checked
// after each piece of work) or until stop() is called. Returns whether `done()`
// became true.
bool runUntil(const std::function<bool()>& done);

// Runs until stop() is called.
void run();

// Makes a running run()/runUntil() return; callable from any thread. A stop that
// arrives while nothing runs the queue makes the next run return at once, so a
// worker's stop() cannot be lost to a race with the main thread starting to run.
void stop();

// Runs whatever is ready now without blocking; for tests and short waits. Does
// nothing while another thread holds an OwnershipScope.
void drain();

// Runs `work` on the main queue's thread and returns when it is done, passing on
// what it throws. Inline when the calling thread holds an OwnershipScope or is
// running the queue; otherwise `work` is posted and the caller waits, serving the
// queue itself while no thread owns or runs it, so that a program that never
// runs the queue cannot wait forever.
void runOnMain(const std::function<void()>& work);

// Makes the calling thread the main queue's thread while it lives, without
// running the queue: work that must run there (as the workflow engine's clipboard
// and open steps) then runs inline on this thread. For a program that does its
// work on the main thread and serves the queue only when asked; no other thread
// can serve the queue meanwhile: there run() and runUntil() wait for the scope to
// end, and drain() returns at once. A scope taken while another thread holds one
// or serves the queue, or nested in one of the same thread, owns nothing.
class OwnershipScope {
 public:
  OwnershipScope();
  ~OwnershipScope();
  OwnershipScope(const OwnershipScope&) = delete;
  OwnershipScope& operator=(const OwnershipScope&) = delete;

 private:
  bool owned_;
};

// Runs `work` for a source of the main context. An exception cannot unwind
// through GLib's C frames and has no caller to go to, so one that escapes is a
// bug: it is reported on standard error under `who` and ends the program.
void runFromMainContext(const char* who, const std::function<void()>& work) noexcept;

}  // namespace platform::MainQueue
