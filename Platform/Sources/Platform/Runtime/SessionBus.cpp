#include "Platform/Runtime/SessionBus.hpp"

#include "Platform/Runtime/BusSignalPost.hpp"
#include "Platform/Runtime/Gio.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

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

GDBusConnection* connect() {
  if (!hasSessionBus()) return nullptr;
  try {
    (void)gio();
  } catch (const SharedLibraryError&) {
    return nullptr;
  }
  GError* error = nullptr;
  gchar* address = gio().g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    glib().g_clear_error(&error);
    return nullptr;
  }
  GDBusConnection* connection = nullptr;
  if (!std::string_view(address).starts_with("autolaunch:")) {
    connection = gio().g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    glib().g_clear_error(&error);
  }
  glib().g_free(address);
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
