/*
 * Opens URLs, files and applications through GIO and reveals items through the session bus,
 * reporting failure as false rather than with a reason. URLs and files both end in launchDefault,
 * files after fileURI has turned the path into a URI. Revealing tries the file manager's D-Bus
 * service first and falls back to openFile on the parent folder. Before GIO is used for any of
 * this, gioLoads turns a missing library into a plain false.
 */
#include "Platform/Workspace/Workspace.hpp"

#include "Platform/Runtime/Gio.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"

#include <memory>

namespace platform::Workspace {
namespace {

struct GFree {
  void operator()(void* p) const { glib().g_free(p); }
};
using OwnedText = std::unique_ptr<char, GFree>;

struct GObjectUnref {
  void operator()(void* p) const { gio().g_object_unref(p); }
};

// Both sides are case-folded as UTF-8 and the results compared. A null `a` matches nothing, which
// covers desktop entries without an id. The length of `b` is passed because a string_view need not
// end in a null byte.
bool caseInsensitiveEqual(const char* a, std::string_view b) {
  if (a == nullptr) return false;
  OwnedText foldedA(glib().g_utf8_casefold(a, -1));
  OwnedText foldedB(glib().g_utf8_casefold(b.data(), static_cast<gssize>(b.size())));
  return glib().g_strcmp0(foldedA.get(), foldedB.get()) == 0;
}

// Whether GIO, which opens things, can be loaded.
bool gioLoads() {
  try {
    (void)gio();
    return true;
  } catch (const SharedLibraryError&) {
    return false;
  }
}

bool launchDefault(const std::string& uri) {
  if (!gioLoads()) return false;
  GError* error = nullptr;
  gboolean ok = gio().g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error != nullptr) glib().g_error_free(error);
  return ok;
}

std::optional<std::string> fileURI(const std::filesystem::path& path) {
  GError* error = nullptr;
  // g_filename_to_uri refuses relative paths, so the path is first made absolute against the
  // current directory.
  OwnedText uri(glib().g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error));
  if (!uri) {
    glib().g_error_free(error);
    return std::nullopt;
  }
  return std::string(uri.get());
}

}  // namespace

std::optional<std::string> urlScheme(std::string_view text) {
  OwnedText scheme(glib().g_uri_parse_scheme(std::string(text).c_str()));
  if (!scheme) return std::nullopt;
  return std::string(scheme.get());
}

bool openURL(std::string_view url, URLSource source) {
  auto scheme = urlScheme(url);
  if (!scheme) return false;
  if (source == URLSource::outsideInput) {
    // Schemes ignore case, so "HTTPS" has to pass like "https"; the comparison is made on a
    // lower-case copy.
    OwnedText lower(glib().g_ascii_strdown(scheme->c_str(), -1));
    std::string_view s(lower.get());
    if (s != "http" && s != "https" && s != "file") return false;
  }
  return launchDefault(std::string(url));
}

bool openFile(const std::filesystem::path& path) {
  auto uri = fileURI(path);
  return uri && launchDefault(*uri);
}

bool openApplication(std::string_view name) {
  if (name.empty() || !gioLoads()) return false;
  GList* all = gio().g_app_info_get_all();
  GAppInfo* byId = nullptr;
  GAppInfo* byName = nullptr;
  const std::string id = std::string(name) + ".desktop";
  // The scan runs through the whole list, because a later entry may match by id after an earlier
  // one matched by name, and the id wins. For the name "Editor", an entry with the id
  // "editor.desktop" beats one displayed as "Editor". Among equals the first stays.
  for (GList* it = all; it != nullptr; it = it->next) {
    auto* app = static_cast<GAppInfo*>(it->data);
    if (byId == nullptr && caseInsensitiveEqual(gio().g_app_info_get_id(app), id)) byId = app;
    if (byName == nullptr && caseInsensitiveEqual(gio().g_app_info_get_name(app), name)) byName = app;
  }
  GAppInfo* chosen = byId != nullptr ? byId : byName;
  bool launched = false;
  if (chosen != nullptr) {
    GError* error = nullptr;
    launched = gio().g_app_info_launch(chosen, nullptr, nullptr, &error);
    if (error != nullptr) glib().g_error_free(error);
  }
  // byId, byName and chosen only borrow from the list, so it is released after the launch.
  glib().g_list_free_full(all, gio().g_object_unref);
  return launched;
}

bool revealInFileManager(const std::filesystem::path& item) {
  auto uri = fileURI(item);
  if (!uri || !gioLoads()) return false;
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> bus(gio().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus) {
    // The ^as format reads the array up to its null entry.
    const char* uris[] = {uri->c_str(), nullptr};
    GVariant* reply = gio().g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", glib().g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
      glib().g_variant_unref(reply);
      return true;
    }
  }
  // At most one of the two bus steps has set the error; it is dropped because the folder is opened
  // instead.
  if (error != nullptr) glib().g_error_free(error);
  return openFile(std::filesystem::absolute(item).parent_path());
}

}  // namespace platform::Workspace
