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
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      auto colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) out.push_back(std::filesystem::path(entry) / name);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return out;
}

std::optional<std::filesystem::path> TarnBinaryLocator::locate(const std::string& name, const platform::Bundle& bundle,
                                                               const std::vector<std::string>& extraSearchDirectories) {
  for (const auto& candidate : candidates(name, bundle, extraSearchDirectories))
    if (platform::isExecutableFile(candidate)) return candidate;
  return std::nullopt;
}

}  // namespace tarnkit
