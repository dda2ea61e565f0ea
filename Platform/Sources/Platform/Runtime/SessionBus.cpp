#include "Platform/Runtime/SessionBus.hpp"

#include <gio/gio.h>

#include <string_view>

namespace platform {

namespace {

GDBusConnection* connect() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  GDBusConnection* connection = nullptr;
  if (!std::string_view(address).starts_with("autolaunch:")) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
  }
  g_free(address);
  if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace

GDBusConnection* SessionBus::connection() {
  // Kept for the life of the process: observers registered on it must outlive
  // every caller, and a second connection would only duplicate the first.
  static GDBusConnection* const shared = connect();
  return shared;
}

}  // namespace platform
