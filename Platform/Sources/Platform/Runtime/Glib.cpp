/*
 * Fills a table of GLib function pointers from the shared library at run time and hands out one
 * process-wide copy of it. The first call of glib() constructs a LoadedGlib, which opens the
 * library and then looks up each function by name. Later calls only return the finished table, so
 * callers never see one that is partly filled.
 */
#include "Platform/Runtime/Glib.hpp"

#include "Platform/Runtime/SharedLibrary.hpp"

namespace platform {
namespace {

struct LoadedGlib {
  // Declared before the table and with its own initializer, so the library is already open when
  // the constructor body starts binding.
  SharedLibrary library{"libglib-2.0.so.0"};
  Glib functions;

  LoadedGlib() {
    Glib& f = functions;
    // The name is a plain string that the compiler cannot check against the member beside it. A
    // function added to Glib needs its own line here too, or its pointer stays null and the first
    // call through it fails.
    library.bind(f.g_ascii_strdown, "g_ascii_strdown");
    library.bind(f.g_clear_error, "g_clear_error");
    library.bind(f.g_error_free, "g_error_free");
    library.bind(f.g_filename_to_uri, "g_filename_to_uri");
    library.bind(f.g_free, "g_free");
    library.bind(f.g_strcmp0, "g_strcmp0");
    library.bind(f.g_uri_parse_scheme, "g_uri_parse_scheme");
    library.bind(f.g_utf8_casefold, "g_utf8_casefold");
    library.bind(f.g_hash_table_insert, "g_hash_table_insert");
    library.bind(f.g_hash_table_new, "g_hash_table_new");
    library.bind(f.g_hash_table_unref, "g_hash_table_unref");
    library.bind(f.g_list_free_full, "g_list_free_full");
    // Named without a parenthesis after it, so a function-like macro of this name does not expand
    // here.
    library.bind(f.g_str_equal, "g_str_equal");
    library.bind(f.g_str_hash, "g_str_hash");
    library.bind(f.g_key_file_free, "g_key_file_free");
    library.bind(f.g_key_file_get_boolean, "g_key_file_get_boolean");
    library.bind(f.g_key_file_has_group, "g_key_file_has_group");
    library.bind(f.g_key_file_load_from_data, "g_key_file_load_from_data");
    library.bind(f.g_key_file_new, "g_key_file_new");
    library.bind(f.g_idle_source_new, "g_idle_source_new");
    library.bind(f.g_main_context_acquire, "g_main_context_acquire");
    library.bind(f.g_main_context_default, "g_main_context_default");
    library.bind(f.g_main_context_is_owner, "g_main_context_is_owner");
    library.bind(f.g_main_context_iteration, "g_main_context_iteration");
    library.bind(f.g_main_context_pop_thread_default, "g_main_context_pop_thread_default");
    library.bind(f.g_main_context_push_thread_default, "g_main_context_push_thread_default");
    library.bind(f.g_main_context_release, "g_main_context_release");
    library.bind(f.g_main_context_wakeup, "g_main_context_wakeup");
    library.bind(f.g_source_add_unix_fd, "g_source_add_unix_fd");
    library.bind(f.g_source_attach, "g_source_attach");
    library.bind(f.g_source_destroy, "g_source_destroy");
    library.bind(f.g_source_new, "g_source_new");
    library.bind(f.g_source_query_unix_fd, "g_source_query_unix_fd");
    library.bind(f.g_source_set_callback, "g_source_set_callback");
    library.bind(f.g_source_set_name, "g_source_set_name");
    library.bind(f.g_source_set_priority, "g_source_set_priority");
    library.bind(f.g_source_unref, "g_source_unref");
    library.bind(f.g_timeout_source_new, "g_timeout_source_new");
    library.bind(f.g_variant_builder_add, "g_variant_builder_add");
    library.bind(f.g_variant_builder_init, "g_variant_builder_init");
    library.bind(f.g_variant_get, "g_variant_get");
    library.bind(f.g_variant_is_of_type, "g_variant_is_of_type");
    library.bind(f.g_variant_new, "g_variant_new");
    library.bind(f.g_variant_new_string, "g_variant_new_string");
    library.bind(f.g_variant_new_strv, "g_variant_new_strv");
    library.bind(f.g_variant_type_checked_, "g_variant_type_checked_");
    library.bind(f.g_variant_unref, "g_variant_unref");
  }
};

}  // namespace

// Initialization of the function-local static lets one thread load while others wait. If the
// constructor throws, the static stays uninitialized, which is why a later call starts afresh.
const Glib& glib() {
  // Kept for the life of the process: GLib's main context, its sources and the
  // threads of its users live as long as the process.
  static const LoadedGlib* const loaded = new LoadedGlib();
  // The object is never deleted, so callers may keep this reference.
  return loaded->functions;
}

}  // namespace platform
