// A mutex the thread-safety analysis knows: std::mutex with the capability
// attributes (the standard library's carries none), and its scoped lock.
//
//   platform::Mutex mutex_;
//   int count_ GUARDED_BY(mutex_) = 0;
//   void bump() { platform::MutexLock lock(mutex_); ++count_; }
//
// MutexLock can be released and taken again (unlock/lock), so that a
// std::condition_variable_any waits on it.
#pragma once

#include "Platform/Runtime/ThreadAnnotations.hpp"

#include <mutex>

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

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace platform
