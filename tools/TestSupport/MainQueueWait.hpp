// Test helpers that run the main queue for a bounded time. The time limit's timer
// may fire after the helper has returned (when the condition came first), so it
// only touches state it shares ownership of.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the main queue until `done()` holds or `limit` has passed; returns `done()`.
bool runMainQueueUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Runs the main queue for `span`, for checks that something does not happen.
void runMainQueueFor(std::chrono::milliseconds span);

}  // namespace testsupport
