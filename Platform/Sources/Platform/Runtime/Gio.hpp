// GIO (with GObject beneath it), opened on first use. Only runs that talk to the
// session bus or open something need it, and loading it with its dependencies at
// every start cost the command more than most of its work; GLib beneath it is
// opened on first use too (see Glib.hpp). Callers reach GIO's functions through
// gio(), whose members are named after them, and never call them directly, so
// that the program does not link GIO.
#pragma once

#include <gio/gio.h>

namespace platform {

struct Gio {
  decltype(&::g_app_info_get_all) g_app_info_get_all = nullptr;
  decltype(&::g_app_info_get_id) g_app_info_get_id = nullptr;
  decltype(&::g_app_info_get_name) g_app_info_get_name = nullptr;
  decltype(&::g_app_info_launch) g_app_info_launch = nullptr;
  decltype(&::g_app_info_launch_default_for_uri) g_app_info_launch_default_for_uri = nullptr;
  decltype(&::g_bus_get_sync) g_bus_get_sync = nullptr;
  decltype(&::g_cancellable_cancel) g_cancellable_cancel = nullptr;
  decltype(&::g_cancellable_new) g_cancellable_new = nullptr;
  decltype(&::g_dbus_address_get_for_bus_sync) g_dbus_address_get_for_bus_sync = nullptr;
  decltype(&::g_dbus_connection_call) g_dbus_connection_call = nullptr;
  decltype(&::g_dbus_connection_call_sync) g_dbus_connection_call_sync = nullptr;
  decltype(&::g_dbus_connection_emit_signal) g_dbus_connection_emit_signal = nullptr;
  decltype(&::g_dbus_connection_flush_sync) g_dbus_connection_flush_sync = nullptr;
  decltype(&::g_dbus_connection_new_for_address_sync) g_dbus_connection_new_for_address_sync = nullptr;
  decltype(&::g_dbus_connection_register_object) g_dbus_connection_register_object = nullptr;
  decltype(&::g_dbus_connection_set_exit_on_close) g_dbus_connection_set_exit_on_close = nullptr;
  decltype(&::g_dbus_connection_signal_subscribe) g_dbus_connection_signal_subscribe = nullptr;
  decltype(&::g_dbus_connection_signal_unsubscribe) g_dbus_connection_signal_unsubscribe = nullptr;
  decltype(&::g_dbus_connection_unregister_object) g_dbus_connection_unregister_object = nullptr;
  decltype(&::g_dbus_is_name) g_dbus_is_name = nullptr;
  decltype(&::g_dbus_is_unique_name) g_dbus_is_unique_name = nullptr;
  decltype(&::g_dbus_method_invocation_return_value) g_dbus_method_invocation_return_value = nullptr;
  decltype(&::g_dbus_node_info_new_for_xml) g_dbus_node_info_new_for_xml = nullptr;
  decltype(&::g_dbus_node_info_unref) g_dbus_node_info_unref = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
};

// Loads GIO on the first call, from any thread; throws SharedLibraryError when
// it cannot be loaded (a later call tries again).
const Gio& gio();

}  // namespace platform
