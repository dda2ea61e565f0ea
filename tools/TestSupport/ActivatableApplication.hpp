// Plays a running application on the session bus for tests that bring an app to
// the front: it owns a bus name and answers org.freedesktop.Application.Activate
// at the object path that name maps to, counting the calls. The calls arrive on
// the main queue, so a test runs it (runMainQueueUntil) to see them. The name is
// given back when the double is destroyed.
#pragma once

#include "Platform/Runtime/ApplicationBusName.hpp"

#include <atomic>
#include <string>

namespace testsupport {

class ActivatableApplication {
 public:
  // `busName` is the application's identifier ("com.example.App"); the session
  // bus must be reachable.
  explicit ActivatableApplication(std::string busName) : name_(std::move(busName), [this] { ++activations_; }) {}

  int activations() const { return activations_.load(); }

 private:
  std::atomic<int> activations_{0};
  platform::ApplicationBusName name_;
};

}  // namespace testsupport
