// GLib, opened on first use. Commands that run no desktop service (the version,
// a listing, a run of shell steps) then start without loading it and the regular
// expression library beneath it, which cost every start a millisecond. Callers
// include <glib.h> for its types and macros only and reach its functions through
// glib(), whose members are named after them, so that the program does not link
// GLib. Macros that expand to a GLib call (G_VARIANT_TYPE, g_str_equal) must not
// be used: glibVariantType() stands in for the first, glib().g_str_equal for
// the second as a function pointer.
#pragma once

#include <glib.h>

namespace platform {

struct Glib {
  // Memory, errors and text.
  decltype(&::g_ascii_strdown) g_ascii_strdown = nullptr;
  decltype(&::g_clear_error) g_clear_error = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::g_filename_to_uri) g_filename_to_uri = nullptr;
  decltype(&::g_free) g_free = nullptr;
  decltype(&::g_strcmp0) g_strcmp0 = nullptr;
  decltype(&::g_uri_parse_scheme) g_uri_parse_scheme = nullptr;
  decltype(&::g_utf8_casefold) g_utf8_casefold = nullptr;

  // Containers.
  decltype(&::g_hash_table_insert) g_hash_table_insert = nullptr;
  decltype(&::g_hash_table_new) g_hash_table_new = nullptr;
  decltype(&::g_hash_table_unref) g_hash_table_unref = nullptr;
  decltype(&::g_list_free_full) g_list_free_full = nullptr;
  decltype(&::g_str_equal) g_str_equal = nullptr;
  decltype(&::g_str_hash) g_str_hash = nullptr;

  // Desktop entries.
  decltype(&::g_key_file_free) g_key_file_free = nullptr;
  decltype(&::g_key_file_get_boolean) g_key_file_get_boolean = nullptr;
  decltype(&::g_key_file_has_group) g_key_file_has_group = nullptr;
  decltype(&::g_key_file_load_from_data) g_key_file_load_from_data = nullptr;
  decltype(&::g_key_file_new) g_key_file_new = nullptr;

  // The main context and its sources.
  decltype(&::g_idle_source_new) g_idle_source_new = nullptr;
  decltype(&::g_main_context_acquire) g_main_context_acquire = nullptr;
  decltype(&::g_main_context_default) g_main_context_default = nullptr;
  decltype(&::g_main_context_is_owner) g_main_context_is_owner = nullptr;
  decltype(&::g_main_context_iteration) g_main_context_iteration = nullptr;
  decltype(&::g_main_context_pop_thread_default) g_main_context_pop_thread_default = nullptr;
  decltype(&::g_main_context_push_thread_default) g_main_context_push_thread_default = nullptr;
  decltype(&::g_main_context_release) g_main_context_release = nullptr;
  decltype(&::g_main_context_wakeup) g_main_context_wakeup = nullptr;
  decltype(&::g_source_add_unix_fd) g_source_add_unix_fd = nullptr;
  decltype(&::g_source_attach) g_source_attach = nullptr;
  decltype(&::g_source_destroy) g_source_destroy = nullptr;
  decltype(&::g_source_new) g_source_new = nullptr;
  decltype(&::g_source_query_unix_fd) g_source_query_unix_fd = nullptr;
  decltype(&::g_source_set_callback) g_source_set_callback = nullptr;
  decltype(&::g_source_set_name) g_source_set_name = nullptr;
  decltype(&::g_source_set_priority) g_source_set_priority = nullptr;
  decltype(&::g_source_unref) g_source_unref = nullptr;
  decltype(&::g_timeout_source_new) g_timeout_source_new = nullptr;

  // Variants, for D-Bus.
  decltype(&::g_variant_builder_add) g_variant_builder_add = nullptr;
  decltype(&::g_variant_builder_init) g_variant_builder_init = nullptr;
  decltype(&::g_variant_get) g_variant_get = nullptr;
  decltype(&::g_variant_is_of_type) g_variant_is_of_type = nullptr;
  decltype(&::g_variant_new) g_variant_new = nullptr;
  decltype(&::g_variant_new_string) g_variant_new_string = nullptr;
  decltype(&::g_variant_new_strv) g_variant_new_strv = nullptr;
  decltype(&::g_variant_type_checked_) g_variant_type_checked_ = nullptr;
  decltype(&::g_variant_unref) g_variant_unref = nullptr;
};

// Loads GLib on the first call, from any thread; throws SharedLibraryError when
// it cannot be loaded (a later call tries again).
const Glib& glib();

// What G_VARIANT_TYPE(typeString) gives, through glib().
inline const GVariantType* glibVariantType(const char* typeString) {
  return glib().g_variant_type_checked_(typeString);
}

}  // namespace platform
