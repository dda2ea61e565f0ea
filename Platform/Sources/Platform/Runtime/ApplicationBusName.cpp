#include "Platform/Runtime/ApplicationBusName.hpp"

#include "Platform/Runtime/Gio.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SessionBus.hpp"

namespace platform {

namespace {

constexpr guint32 kDoNotQueue = 4;    // DBUS_NAME_FLAG_DO_NOT_QUEUE
constexpr guint32 kPrimaryOwner = 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER

constexpr const char* kApplicationInterface =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

// The bus daemon's answer to RequestName, or 0 when it gave none: an error (a
// policy that forbids owning the name, say) or no reply in time.
guint32 requestName(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      gio().g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", glib().g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                        glibVariantType("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return 0;
  guint32 result = 0;
  glib().g_variant_get(reply, "(u)", &result);
  glib().g_variant_unref(reply);
  return result;
}

void releaseName(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = gio().g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      glib().g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) glib().g_variant_unref(reply);
}

}  // namespace

std::string applicationObjectPath(std::string_view applicationID) {
  std::string path = "/";
  for (char c : applicationID) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

ApplicationBusName::ApplicationBusName(std::string applicationID, std::function<void()> onActivate)
    : applicationID_(std::move(applicationID)), onActivate_(std::move(onActivate)) {
  GDBusConnection* bus = SessionBus::connection();
  if (bus == nullptr || !gio().g_dbus_is_name(applicationID_.c_str()) ||
      gio().g_dbus_is_unique_name(applicationID_.c_str()))
    return;

  // The object is in place before the name is taken, so that an Activate sent
  // the moment the name appears finds it.
  info_ = gio().g_dbus_node_info_new_for_xml(kApplicationInterface, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
         GDBusMethodInvocation* invocation, gpointer data) {
        // Answered first: the caller never waits on what the app does.
        gio().g_dbus_method_invocation_return_value(invocation, nullptr);
        auto* self = static_cast<ApplicationBusName*>(data);
        if (std::string_view(method) == "Activate" && self->onActivate_) self->onActivate_();
      },
      nullptr,
      nullptr,
      {}};
  registration_ = gio().g_dbus_connection_register_object(bus, applicationObjectPath(applicationID_).c_str(),
                                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
  const guint32 answer = requestName(bus, applicationID_);
  if (answer == kPrimaryOwner) {
    claim_ = Claim::owned;
    return;
  }
  // Without an answer (the bus refused the request or did not reply in time)
  // nothing says another process owns the name, and asking it to come forward
  // would reach nobody: the app goes on without a name.
  claim_ = answer == 0 ? Claim::unavailable : Claim::alreadyRunning;
  gio().g_dbus_connection_unregister_object(bus, registration_);
  registration_ = 0;
}

ApplicationBusName::~ApplicationBusName() {
  GDBusConnection* bus = SessionBus::connectionIfOpen();
  if (bus != nullptr && claim_ == Claim::owned) releaseName(bus, applicationID_);
  if (bus != nullptr && registration_ != 0) gio().g_dbus_connection_unregister_object(bus, registration_);
  if (info_ != nullptr) gio().g_dbus_node_info_unref(info_);
}

}  // namespace platform
