#include "TestSupport/MainQueueWaits.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SessionBus.hpp"

#include <gio/gio.h>

namespace testsupport {

bool runMainQueueUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool timedOut = false;
  platform::MainQueue::postAfter(limit, [&] { timedOut = true; });
  platform::MainQueue::runUntil([&] { return done() || timedOut; });
  return done();
}

void runMainQueueFor(std::chrono::milliseconds span) {
  bool over = false;
  platform::MainQueue::postAfter(span, [&] { over = true; });
  platform::MainQueue::runUntil([&] { return over; });
}

void syncWithSessionBus() {
  GDBusConnection* bus = platform::SessionBus::connection();
  if (bus == nullptr) return;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace testsupport
