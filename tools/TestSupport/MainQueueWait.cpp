/*
 * Bounds a run of the main queue with a timer whose flag is part of the loop's condition.
 */
#include "TestSupport/MainQueueWait.hpp"

#include "Platform/Runtime/MainQueue.hpp"

#include <atomic>
#include <memory>

namespace testsupport {

bool runMainQueueUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto timedOut = std::make_shared<std::atomic<bool>>(false);
  platform::MainQueue::postAfter(limit, [timedOut] { *timedOut = true; });
  platform::MainQueue::runUntil([&] { return done() || *timedOut; });
  // Asks again, so a condition met just as time ran out counts.
  return done();
}

void runMainQueueFor(std::chrono::milliseconds span) {
  runMainQueueUntil([] { return false; }, span);
}

}  // namespace testsupport
