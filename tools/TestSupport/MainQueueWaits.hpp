// Waiting in tests for work that arrives on the main queue, such as session-bus
// notices delivered to observers.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the main queue until `done()` holds or `limit` has passed; returns done().
bool runMainQueueUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Runs the main queue for a while, for checks that something does not happen.
void runMainQueueFor(std::chrono::milliseconds span);

// Returns once the session bus daemon has handled every message this process
// sent before, match rules of new observers among them.
void syncWithSessionBus();

}  // namespace testsupport
