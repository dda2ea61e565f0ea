#include "Platform/Workspace/LoginItem.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Runtime/Glib.hpp"

#include <cerrno>
#include <string>
#include <system_error>

namespace platform::LoginItem {
namespace {

// Ours holds five short lines; one written by hand is not much longer.
constexpr std::size_t maxEntryBytes = 64 * 1024;

// A desktop entry's string value: backslash and the control characters escaped.
std::string escapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line, quoted so that no character of the path can act
// as a separator, a field code or shell syntax; the value escapes come on top.
std::string execArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escapeValue(quoted);
}

std::string entryText() {
  const auto& info = Bundle::main().info();
  const auto executable = executablePath();
  const std::string command = executable ? executable->string() : processName();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         escapeValue(info.name) +
         "\n"
         "Exec=" +
         execArgument(command) +
         "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool keyIs(GKeyFile* file, const char* key, bool value) {
  GError* error = nullptr;
  const gboolean found = glib().g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  if (error != nullptr) {
    glib().g_error_free(error);
    return false;
  }
  return static_cast<bool>(found) == value;
}

}  // namespace

std::filesystem::path entryPath() {
  const auto& info = Bundle::main().info();
  return paths::config() / "autostart" / (info.identifier.value_or(processName()) + ".desktop");
}

bool isRegistered() {
  const auto text = readBoundedFile(
      entryPath(), {.maxBytes = maxEntryBytes, .followLinks = true, .fallback = "Read as not registered"});
  if (!text) return false;
  GKeyFile* file = glib().g_key_file_new();
  const bool loaded = glib().g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_NONE, nullptr) &&
                      glib().g_key_file_has_group(file, G_KEY_FILE_DESKTOP_GROUP);
  const bool enabled =
      loaded && !keyIs(file, G_KEY_FILE_DESKTOP_KEY_HIDDEN, true) && !keyIs(file, "X-GNOME-Autostart-enabled", false);
  glib().g_key_file_free(file);
  return enabled;
}

void registerMainApp() { writeFileAtomically(entryPath(), entryText()); }

void unregisterMainApp() {
  const auto path = entryPath();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) throw std::system_error(ec, "cannot remove " + path.string());
}

}  // namespace platform::LoginItem
