// Mutexes the thread-safety analysis knows: std::mutex with the capability
// attributes (the standard library's carry none), one whose lock can be awaited
// for a bounded time, and their scoped lock.
//
//   platform::Mutex mutex_;
//   int count_ GUARDED_BY(mutex_) = 0;
//   void bump() { platform::MutexLock lock(mutex_); ++count_; }
//
// MutexLock can be released and taken again (unlock/lock), so that a
// std::condition_variable_any waits on it. A TimedMutex is for a thread that
// must not wait for the lock without a bound:
//
//   if (!mutex_.try_lock_for(limit)) return;  // the holder keeps it
//   ... mutex_.unlock();
#pragma once

#include "Platform/Runtime/ThreadAnnotations.hpp"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

  // Tells the analysis that the caller holds this mutex, where it cannot see
  // the lock (a callback run under it). No check is made at run time.
  void assertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  std::mutex mutex_;
};

class CAPABILITY("mutex") TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // Whether the lock was taken within `limit`. Tried again at short intervals
  // rather than through the standard timed lock, whose pthread_mutex_clocklock
  // ThreadSanitizer does not see: it would then take the holder for nobody. The
  // holders of such a lock keep it for moments only.
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> limit) TRY_ACQUIRE(true) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!mutex_.try_lock()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex mutex_;
};

template <class M>
class SCOPED_CAPABILITY BasicMutexLock {
 public:
  explicit BasicMutexLock(M& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~BasicMutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  BasicMutexLock(const BasicMutexLock&) = delete;
  BasicMutexLock& operator=(const BasicMutexLock&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  M& mutex_;
  bool held_ = true;
};

using MutexLock = BasicMutexLock<Mutex>;
using TimedMutexLock = BasicMutexLock<TimedMutex>;

}  // namespace platform
