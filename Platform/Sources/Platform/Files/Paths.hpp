// The user's well-known folders. Each follows the XDG variables first, so tests
// and users redirect them through the environment; nothing here creates folders.
#pragma once

#include <filesystem>

namespace platform::paths {

std::filesystem::path home();                // $HOME, else the password database
std::filesystem::path applicationSupport();  // $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path caches();              // $XDG_CACHE_HOME, else ~/.cache
std::filesystem::path config();              // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path temporary();           // $TMPDIR, else /tmp

// A path as a standardized file URL gives it back: absolute (a relative path
// counts from the current folder), "." and ".." segments and doubled separators
// resolved by the text alone (links are not followed), no trailing separator.
std::filesystem::path standardized(const std::filesystem::path& path);

}  // namespace platform::paths
