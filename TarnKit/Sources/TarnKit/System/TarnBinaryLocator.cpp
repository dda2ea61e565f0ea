/*
 * Builds an ordered list of possible paths for a tool and returns the first that passes the
 * executable test. candidates() joins the bundle, extra, fixed and PATH folders with the name, and
 * locate() walks that list; locateOnPath() takes its folders from pathFolders() alone. Found paths
 * are not cached, so PATH and the files are looked at again on every call.
 */
#include "TarnKit/System/TarnBinaryLocator.hpp"

#include "Platform/Files/FileMetadata.hpp"

#include <cstdlib>
#include <string_view>

namespace tarnkit {

const std::vector<std::string>& TarnBinaryLocator::standardSearchDirectories() {
  static const std::vector<std::string> folders = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"};
  return folders;
}

std::vector<std::filesystem::path> TarnBinaryLocator::candidates(
    const std::string& name, const platform::Bundle& bundle, const std::vector<std::string>& extraSearchDirectories) {
  std::vector<std::filesystem::path> out;
  if (auto resources = bundle.resourcesFolder()) {
    out.push_back(*resources / ("bin/" + name));
    out.push_back(*resources / name);
  }
  for (const auto& folder : extraSearchDirectories) out.push_back(std::filesystem::path(folder) / name);
  for (const auto& folder : standardSearchDirectories()) out.push_back(std::filesystem::path(folder) / name);
  for (const auto& folder : pathFolders()) out.push_back(folder / name);
  return out;
}

std::vector<std::filesystem::path> TarnBinaryLocator::pathFolders() {
  std::vector<std::filesystem::path> out;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return out;
  std::string_view rest(path);
  while (true) {
    // "/a::bin:/b" splits into "/a", "", "bin" and "/b", of which "/a" and "/b" are kept. The last
    // entry has no colon, and the loop must end before remove_prefix: npos + 1 wraps to 0, so
    // nothing would be removed.
    auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    if (entry.starts_with('/')) out.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

std::optional<std::filesystem::path> TarnBinaryLocator::locateOnPath(const std::string& name) {
  // Joining an absolute name to a folder would drop the folder.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  for (const auto& folder : pathFolders()) {
    if (platform::isExecutableFile(folder / name)) return folder / name;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> TarnBinaryLocator::locate(const std::string& name, const platform::Bundle& bundle,
                                                               const std::vector<std::string>& extraSearchDirectories) {
  for (const auto& candidate : candidates(name, bundle, extraSearchDirectories))
    if (platform::isExecutableFile(candidate)) return candidate;
  return std::nullopt;
}

}  // namespace tarnkit
