#include "TestSupport/MainQueueWaits.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SessionBus.hpp"

#include <gio/gio.h>

#include <thread>

namespace testsupport {

// Polls rather than blocking in the main loop, so that a condition another
// thread makes true is seen as soon as one that arrives through the main queue,
// and no timer outlives the wait.
bool runMainQueueUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    platform::MainQueue::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void runMainQueueFor(std::chrono::milliseconds span) {
  runMainQueueUntil([] { return false; }, span);
}

void syncWithSessionBus() {
  GDBusConnection* bus = platform::SessionBus::connection();
  if (bus == nullptr) return;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace testsupport
