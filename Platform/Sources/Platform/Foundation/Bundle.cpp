// The main bundle stand-in. Nothing here knows which program runs: the program
// names itself through setMain, and its resources are looked for where a build,
// an unpacked tree or an installation puts them.
#include "Platform/Foundation/Bundle.hpp"

#include "Platform/Runtime/Mutex.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

std::optional<std::filesystem::path> ownResourcesFolder() {
  if (auto exe = executablePath()) return Bundle::resourcesFolderFor(*exe);
  return std::nullopt;
}

// Guards the main bundle (mainStorage).
Mutex& mainMutex() {
  static Mutex mutex;
  return mutex;
}

// Set by the program, else built on first use. Later changes assign in place,
// so references handed out earlier keep pointing at the current main bundle.
std::optional<Bundle>& mainStorage() {
  static std::optional<Bundle> bundle;
  return bundle;
}

}  // namespace

// A resources folder given, or the running executable's, found once when first
// asked for.
struct Bundle::Resources {
  std::once_flag looked;
  bool given = false;
  std::optional<std::filesystem::path> folder;

  const std::optional<std::filesystem::path>& get() {
    if (!given) std::call_once(looked, [this] { folder = ownResourcesFolder(); });
    return folder;
  }
};

Bundle::Bundle(BundleInfo info, std::optional<std::filesystem::path> resources)
    : info_(std::move(info)), resources_(std::make_shared<Resources>()) {
  resources_->given = true;
  resources_->folder = std::move(resources);
}

Bundle::Bundle(BundleInfo info, OwnResources) : info_(std::move(info)), resources_(std::make_shared<Resources>()) {}

const Bundle& Bundle::main() {
  platform::MutexLock lock(mainMutex());
  auto& bundle = mainStorage();
  if (!bundle) bundle = Bundle(BundleInfo{.name = processName()}, OwnResources{});
  return *bundle;
}

void Bundle::setMain(BundleInfo info) {
  platform::MutexLock lock(mainMutex());
  mainStorage() = Bundle(std::move(info), OwnResources{});
}

void Bundle::overrideMain(BundleInfo info, std::optional<std::filesystem::path> resources) {
  platform::MutexLock lock(mainMutex());
  mainStorage() = Bundle(std::move(info), std::move(resources));
}

std::optional<std::filesystem::path> Bundle::resourcesFolderFor(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  for (const auto& candidate : {folder / "Resources", folder / ".." / "share" / executable.filename()}) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) {
      auto normal = std::filesystem::weakly_canonical(candidate, ec);
      return ec ? candidate.lexically_normal() : normal;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> Bundle::resourcesFolder() const { return resources_->get(); }

std::optional<std::filesystem::path> Bundle::resource(const std::string& name, const std::string& type) const {
  const auto& folder = resources_->get();
  if (!folder || name.empty()) return std::nullopt;
  auto path = *folder / (type.empty() ? name : name + "." + type);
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
