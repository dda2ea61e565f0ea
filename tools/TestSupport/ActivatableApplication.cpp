/*
 * Puts a minimal org.freedesktop.Application object on the session bus and counts the Activate
 * calls it receives. The constructor exports the object before it asks for the name, so a caller
 * that finds the name also finds the object; the destructor gives the name up first. GDBus holds
 * the raw `this` in between, so the instance must stay at one address.
 */
#include "TestSupport/ActivatableApplication.hpp"

#include "Platform/Runtime/SessionBus.hpp"

#include <gio/gio.h>

namespace testsupport {
namespace {

// The freedesktop rule: dots become slashes, and dashes, which object paths do
// not allow, underscores.
std::string objectPath(const std::string& busName) {
  // `org.example.My-App` becomes `/org/example/My_App`.
  std::string path = "/";
  for (char c : busName) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

// Blocks for up to five seconds. Errors are dropped, so callers cannot tell a refusal from
// success. A floating `parameters` is consumed by the call.
void callBusDaemon(const char* method, GVariant* parameters) {
  GVariant* reply = g_dbus_connection_call_sync(platform::SessionBus::connection(), "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

}  // namespace

ActivatableApplication::ActivatableApplication(std::string busName) : busName_(std::move(busName)) {
  info_ = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Application'>"
      "<method name='Activate'><arg type='a{sv}' direction='in'/></method>"
      "</interface></node>",
      nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
         GDBusMethodInvocation* invocation, gpointer self) {
        if (std::string(method) == "Activate") ++static_cast<ActivatableApplication*>(self)->activations_;
        // A null value sends an empty reply, which ends the caller's wait.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(platform::SessionBus::connection(), objectPath(busName_).c_str(),
                                                    info_->interfaces[0], &vtable, this, nullptr, nullptr);
  // With this flag the daemon refuses a name already owned instead of queueing for it.
  constexpr guint32 doNotQueue = 4;
  callBusDaemon("RequestName", g_variant_new("(su)", busName_.c_str(), doNotQueue));
}

ActivatableApplication::~ActivatableApplication() {
  callBusDaemon("ReleaseName", g_variant_new("(s)", busName_.c_str()));
  g_dbus_connection_unregister_object(platform::SessionBus::connection(), registration_);
  g_dbus_node_info_unref(info_);
}

}  // namespace testsupport
