// Finds an executable by file name: in the bundle's resources, in the caller's
// extra folders, in the usual tool folders, then along PATH. The suite bridge
// uses it as its last step to find a sibling app's command-line tool.
#pragma once

#include "Platform/Foundation/Bundle.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

class TarnBinaryLocator {
 public:
  // The fixed folders searched after the extra ones, in order.
  static const std::vector<std::string>& standardSearchDirectories();

  // The first candidate that is a regular file the user may execute
  // (platform::isExecutableFile).
  static std::optional<std::filesystem::path> locate(const std::string& name,
                                                     const platform::Bundle& bundle = platform::Bundle::main(),
                                                     const std::vector<std::string>& extraSearchDirectories = {});

  // Every candidate in search order, existing or not (duplicates kept).
  static std::vector<std::filesystem::path> candidates(const std::string& name, const platform::Bundle& bundle,
                                                       const std::vector<std::string>& extraSearchDirectories);
};

}  // namespace tarnkit
