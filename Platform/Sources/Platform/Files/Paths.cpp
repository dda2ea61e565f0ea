// The user's folders after the XDG base-directory rules: a variable that is unset,
// empty or not an absolute path is ignored and the default under home applies.
#include "Platform/Files/Paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform::paths {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copies the text at once, since the pointer getenv gives may not outlive a later change of the
  // environment.
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::filesystem::path homeFromPasswordDatabase() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where the system names no limit; the buffer then gets 16384 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry also gives 0, but leaves result null, so both are checked. pw_dir
  // points into buffer; the returned path copies it before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
  if (auto path = absoluteFromEnvironment(variable)) return *path;
  return home() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path home() {
  if (auto path = absoluteFromEnvironment("HOME")) return *path;
  return homeFromPasswordDatabase();
}

std::filesystem::path applicationSupport() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path caches() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path config() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path standardized(const std::filesystem::path& path) {
  std::filesystem::path absolute = path;
  if (!absolute.is_absolute()) {
    std::error_code ec;
    absolute = std::filesystem::current_path(ec) / path;
    // Without a readable current folder the joined path would still be relative, so the path
    // counts from the root instead.
    if (ec) absolute = std::filesystem::path("/") / path;
  }
  // The normal form keeps a trailing separator: "/a/b/.." becomes "/a/", which the loop cuts to
  // "/a". It stops at one character, so that "/" stays the root.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::filesystem::path temporary() {
  if (auto path = absoluteFromEnvironment("TMPDIR")) return *path;
  return "/tmp";
}

}  // namespace platform::paths
