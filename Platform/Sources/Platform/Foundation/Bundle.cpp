// The main bundle stand-in. Its identity comes from definitions the build passes
// in; its resources folder is the first of the usual places that exists: beside
// the executable (a build or an unpacked tree), the install prefix, or the source
// tree (tests and `make run`).
#include "Platform/Foundation/Bundle.hpp"

#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>
#include <system_error>

#ifndef ZIVUZOVE_BUNDLE_VERSION
#define ZIVUZOVE_BUNDLE_VERSION "1.0.0"
#endif
#ifndef ZIVUZOVE_BUNDLE_BUILD
#define ZIVUZOVE_BUNDLE_BUILD "100"
#endif

namespace platform {
namespace {

std::optional<std::filesystem::path> findResourcesFolder() {
  std::vector<std::filesystem::path> candidates;
  if (auto exe = executablePath()) {
    const auto folder = exe->parent_path();
    candidates.push_back(folder / "Resources");
    candidates.push_back(folder / ".." / "share" / "zivuzove");
  }
#ifdef ZIVUZOVE_SOURCE_ROOT
  candidates.push_back(std::filesystem::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit" / "Resources");
#endif
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) {
      auto normal = std::filesystem::weakly_canonical(candidate, ec);
      return ec ? candidate.lexically_normal() : normal;
    }
  }
  return std::nullopt;
}

Bundle makeMain() {
  return Bundle(BundleInfo{.name = "ZivuZove",
                           .shortVersion = ZIVUZOVE_BUNDLE_VERSION,
                           .build = ZIVUZOVE_BUNDLE_BUILD,
                           .identifier = "com.tarnhouse.zivuzove"},
                findResourcesFolder());
}

std::mutex& mainMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use; overrideMain assigns in place, so references handed out
// earlier keep pointing at the current main bundle.
Bundle& mainStorage() {
  static Bundle bundle = makeMain();
  return bundle;
}

}  // namespace

const Bundle& Bundle::main() {
  std::lock_guard lock(mainMutex());
  return mainStorage();
}

void Bundle::overrideMain(BundleInfo info, std::optional<std::filesystem::path> resources) {
  std::lock_guard lock(mainMutex());
  mainStorage() = Bundle(std::move(info), std::move(resources));
}

std::optional<std::filesystem::path> Bundle::resourcesFolder() const { return resources_; }

std::optional<std::filesystem::path> Bundle::resource(const std::string& name,
                                                      const std::string& type) const {
  if (!resources_ || name.empty()) return std::nullopt;
  auto path = *resources_ / (type.empty() ? name : name + "." + type);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // The kernel appends this when the file was replaced while running.
  static constexpr std::string_view deleted = " (deleted)";
  auto text = path.string();
  if (text.size() > deleted.size() && text.ends_with(deleted)) {
    path = text.substr(0, text.size() - deleted.size());
  }
  return path;
}

std::string processName() {
  if (auto exe = executablePath()) return exe->filename().string();
  return program_invocation_short_name;
}

}  // namespace platform
