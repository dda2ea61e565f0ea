#include "Platform/Runtime/SessionBus.hpp"

#include "Platform/Runtime/BusSignalPost.hpp"
#include "Platform/Runtime/Gio.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Whether there is a session bus to connect to, told without loading GLib: its
// address is in DBUS_SESSION_BUS_ADDRESS, else the runtime folder holds the
// socket "bus". Anything further GIO would try is auto-launching a bus daemon,
// which counts as no bus.
bool hasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  return runtimeBusSocket().has_value();
}

// Cancels a GIO operation once busAnswerLimit has passed, unless destroyed
// first: GIO waits for a bus's answers for as long as the bus takes to give them.
class CancelWhenOverdue {
 public:
  explicit CancelWhenOverdue(GCancellable* cancellable)
      : thread_([cancellable](std::stop_token stop) {
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any wake;
          if (!wake.wait_for(lock, stop, busAnswerLimit, [&] { return stop.stop_requested(); }))
            gio().g_cancellable_cancel(cancellable);
        }) {}

 private:
  std::jthread thread_;
};

GDBusConnection* connect() {
  if (!hasSessionBus()) return nullptr;
  try {
    (void)gio();
  } catch (const SharedLibraryError&) {
    return nullptr;
  }
  GCancellable* const cancellable = gio().g_cancellable_new();
  GDBusConnection* connection = nullptr;
  try {
    // Connecting and authenticating end with the cancellation; GIO's own Hello
    // that follows has its default time-out.
    const CancelWhenOverdue limit(cancellable);
    GError* error = nullptr;
    gchar* address = gio().g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    glib().g_clear_error(&error);
    if (address != nullptr && !std::string_view(address).starts_with("autolaunch:")) {
      connection = gio().g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, cancellable, &error);
      glib().g_clear_error(&error);
    }
    glib().g_free(address);
  } catch (const std::system_error&) {
    // no thread for the time limit: no connection without one
  }
  gio().g_object_unref(cancellable);
  if (connection != nullptr) gio().g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace

namespace {
std::atomic<bool> connectionMade{false};
}  // namespace

GDBusConnection* SessionBus::connection() {
  // Kept for the life of the process: observers registered on it must outlive
  // every caller, and a second connection would only duplicate the first.
  static GDBusConnection* const shared = connect();
  connectionMade.store(true, std::memory_order_release);
  return shared;
}

GDBusConnection* SessionBus::connectionIfOpen() {
  return connectionMade.load(std::memory_order_acquire) ? connection() : nullptr;
}

}  // namespace platform
