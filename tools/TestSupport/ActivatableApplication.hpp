// Plays a running application on the session bus for tests that bring an app to
// the front: it owns a bus name and answers org.freedesktop.Application.Activate
// at the object path that name maps to, counting the calls. The calls arrive on
// the main queue, so a test runs it (runMainQueueUntil) to see them. The name is
// given back when the double is destroyed.
#pragma once

#include <atomic>
#include <string>

typedef struct _GDBusNodeInfo GDBusNodeInfo;

namespace testsupport {

class ActivatableApplication {
 public:
  // `busName` is the application's identifier ("com.example.App"); the session
  // bus must be reachable.
  explicit ActivatableApplication(std::string busName);
  ~ActivatableApplication();
  ActivatableApplication(const ActivatableApplication&) = delete;
  ActivatableApplication& operator=(const ActivatableApplication&) = delete;

  int activations() const { return activations_.load(); }

 private:
  std::string busName_;
  GDBusNodeInfo* info_ = nullptr;
  unsigned registration_ = 0;
  std::atomic<int> activations_{0};
};

}  // namespace testsupport
