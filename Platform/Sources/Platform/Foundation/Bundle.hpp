// The running program's identity and resources, the stand-in for the main bundle.
// A program declares its name, version, build and identifier at start
// (setMain); until then it is named after its executable and has none of the
// others. Its resources folder is "Resources" beside the executable (a build or
// an unpacked tree), else "<prefix>/share/<executable name>" (an installed one).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct BundleInfo {
  std::string name;                           // display name
  std::optional<std::string> shortVersion{};  // "1.0.0"
  std::optional<std::string> build{};         // "100"
  std::optional<std::string> identifier{};    // "com.example.app"
};

class Bundle {
 public:
  static const Bundle& main();

  const BundleInfo& info() const { return info_; }
  // The folder that holds the program's resources, if one exists.
  std::optional<std::filesystem::path> resourcesFolder() const;
  // "<resources>/<name>.<type>" if that file exists.
  std::optional<std::filesystem::path> resource(const std::string& name, const std::string& type) const;

  // Called by a program as it starts: its identity, with the resources folder
  // found for its executable (looked for when first asked for: most runs of a
  // command need none).
  static void setMain(BundleInfo info);
  // For tests and hosts: replaces the main bundle's identity and resources folder.
  static void overrideMain(BundleInfo info, std::optional<std::filesystem::path> resources);

  // The resources folder of a program at `executable`, if one of the two places
  // holds a folder.
  static std::optional<std::filesystem::path> resourcesFolderFor(const std::filesystem::path& executable);

  Bundle(BundleInfo info, std::optional<std::filesystem::path> resources);

 private:
  struct Resources;
  struct OwnResources {};
  Bundle(BundleInfo info, OwnResources);

  BundleInfo info_;
  std::shared_ptr<Resources> resources_;
};

// The running executable's own name (last path component of /proc/self/exe).
std::string processName();

// The running executable's path (/proc/self/exe), if the system tells it.
std::optional<std::filesystem::path> executablePath();

}  // namespace platform
