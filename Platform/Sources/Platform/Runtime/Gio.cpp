/*
 * Opens the GIO library at run time and fills a table of function pointers from it, which the rest
 * of the program calls through. The first call to gio() builds the one loaded instance, whose
 * constructor looks up each function by its name. Later calls return the same table.
 */
#include "Platform/Runtime/Gio.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"

namespace platform {
namespace {

// Keeps the open library beside the pointers into it, which are valid only while it stays open.
// The library is declared first, so it is open before the constructor body binds anything.
struct LoadedGio {
  SharedLibrary library{"libgio-2.0.so.0"};
  Gio functions;

  LoadedGio() {
    Gio& f = functions;
    // Each field needs its own line here: one added to Gio without it stays null, and calling it
    // would crash. The compiler does not check the quoted name against the field.
    library.bind(f.g_app_info_get_all, "g_app_info_get_all");
    library.bind(f.g_app_info_get_id, "g_app_info_get_id");
    library.bind(f.g_app_info_get_name, "g_app_info_get_name");
    library.bind(f.g_app_info_launch, "g_app_info_launch");
    library.bind(f.g_app_info_launch_default_for_uri, "g_app_info_launch_default_for_uri");
    library.bind(f.g_bus_get_sync, "g_bus_get_sync");
    library.bind(f.g_cancellable_cancel, "g_cancellable_cancel");
    library.bind(f.g_cancellable_new, "g_cancellable_new");
    library.bind(f.g_dbus_address_get_for_bus_sync, "g_dbus_address_get_for_bus_sync");
    library.bind(f.g_dbus_connection_call, "g_dbus_connection_call");
    library.bind(f.g_dbus_connection_call_sync, "g_dbus_connection_call_sync");
    library.bind(f.g_dbus_connection_emit_signal, "g_dbus_connection_emit_signal");
    library.bind(f.g_dbus_connection_flush_sync, "g_dbus_connection_flush_sync");
    library.bind(f.g_dbus_connection_new_for_address_sync, "g_dbus_connection_new_for_address_sync");
    library.bind(f.g_dbus_connection_register_object, "g_dbus_connection_register_object");
    library.bind(f.g_dbus_connection_set_exit_on_close, "g_dbus_connection_set_exit_on_close");
    library.bind(f.g_dbus_connection_signal_subscribe, "g_dbus_connection_signal_subscribe");
    library.bind(f.g_dbus_connection_signal_unsubscribe, "g_dbus_connection_signal_unsubscribe");
    library.bind(f.g_dbus_connection_unregister_object, "g_dbus_connection_unregister_object");
    library.bind(f.g_dbus_is_name, "g_dbus_is_name");
    library.bind(f.g_dbus_is_unique_name, "g_dbus_is_unique_name");
    library.bind(f.g_dbus_method_invocation_return_value, "g_dbus_method_invocation_return_value");
    library.bind(f.g_dbus_node_info_new_for_xml, "g_dbus_node_info_new_for_xml");
    library.bind(f.g_dbus_node_info_unref, "g_dbus_node_info_unref");
    library.bind(f.g_object_unref, "g_object_unref");  // GObject's, found through GIO
  }
};

}  // namespace

// Threads that arrive during the first load wait for it to finish. If the constructor throws, the
// static stays unset, which is what lets a later call try again.
const Gio& gio() {
  // Kept for the life of the process: GIO registers types and threads that
  // cannot be unloaded.
  static const LoadedGio* const loaded = new LoadedGio();
  // The instance is never deleted, so callers may keep this reference.
  return loaded->functions;
}

}  // namespace platform
