// The running program's identity and resources, the stand-in for the main bundle:
// name, version and build are fixed at build time; the resources folder is looked
// for beside the executable, in the install prefix, then in the source tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct BundleInfo {
  std::string name;                                // display name
  std::optional<std::string> shortVersion{};       // "1.0.0"
  std::optional<std::string> build{};              // "100"
  std::optional<std::string> identifier{};         // "com.tarnhouse.zivuzove"
};

class Bundle {
 public:
  static const Bundle& main();

  const BundleInfo& info() const { return info_; }
  // The folder that holds the program's resources, if one exists.
  std::optional<std::filesystem::path> resourcesFolder() const;
  // "<resources>/<name>.<type>" if that file exists.
  std::optional<std::filesystem::path> resource(const std::string& name, const std::string& type) const;

  // For tests and hosts: replaces the main bundle's identity and resources folder.
  static void overrideMain(BundleInfo info, std::optional<std::filesystem::path> resources);

  Bundle(BundleInfo info, std::optional<std::filesystem::path> resources)
      : info_(std::move(info)), resources_(std::move(resources)) {}

 private:
  BundleInfo info_;
  std::optional<std::filesystem::path> resources_;
};

// The running executable's own name (last path component of /proc/self/exe).
std::string processName();

// The running executable's path (/proc/self/exe), if the system tells it.
std::optional<std::filesystem::path> executablePath();

}  // namespace platform
