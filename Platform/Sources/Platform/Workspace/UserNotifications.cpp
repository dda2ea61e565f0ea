/*
 * Sends one desktop notification as a blocking D-Bus method call and returns the number the
 * service gave it. Loading GIO, reaching the session bus and the call itself can each fail, and
 * those failures leave here as UserNotificationError. One GError pointer serves both bus steps,
 * since the second runs only when the first succeeded and left it null.
 */
#include "Platform/Workspace/UserNotifications.hpp"

#include "Platform/Runtime/Gio.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"

#include <memory>

namespace platform {
namespace {

struct GObjectUnref {
  void operator()(void* p) const { gio().g_object_unref(p); }
};

[[noreturn]] void fail(const char* what, GError* error) {
  // The text is copied out first, because error->message is freed together with the GError below.
  std::string message = std::string(what) + (error != nullptr ? std::string(": ") + error->message : "");
  if (error != nullptr) glib().g_error_free(error);
  throw UserNotificationError(message);
}

}  // namespace

std::uint32_t postUserNotification(const UserNotificationRequest& request) {
  try {
    (void)gio();
  } catch (const SharedLibraryError& e) {
    throw UserNotificationError(std::string("No session bus for notifications: ") + e.what());
  }
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> bus(gio().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) fail("No session bus for notifications", error);

  GVariantBuilder hints;
  glib().g_variant_builder_init(&hints, glibVariantType("a{sv}"));
  glib().g_variant_builder_add(&hints, "{sv}", "x-tarnhouse-identifier",
                               glib().g_variant_new_string(request.identifier.c_str()));
  if (request.defaultSound) {
    glib().g_variant_builder_add(&hints, "{sv}", "sound-name", glib().g_variant_new_string("message-new-instant"));
  }
  // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  GVariant* arguments = glib().g_variant_new("(susss@asa{sv}i)", request.appName.c_str(), 0u, "", request.title.c_str(),
                                             request.body.c_str(), glib().g_variant_new_strv(nullptr, 0), &hints, -1);
  // Building the tuple has used up the hints builder, and the call takes over the floating
  // arguments, so neither is freed here. A reply of a type other than (u) counts as a failed call,
  // so g_variant_get below can rely on the type. The wait ends after 5000 ms.
  GVariant* reply = gio().g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", arguments, glibVariantType("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) fail("The notification service did not take the notification", error);
  std::uint32_t id = 0;
  glib().g_variant_get(reply, "(u)", &id);
  glib().g_variant_unref(reply);
  return id;
}

}  // namespace platform
