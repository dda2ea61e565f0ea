// Finds an executable by file name: in the bundle's resources, in the caller's
// extra folders, in the usual tool folders, then along PATH. The suite bridge
// uses it as its last step to find a sibling app's command-line tool, and the
// workflow engine looks up a shell named without a folder along PATH alone.
// Reads the file system and PATH only; any thread.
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

  // The folders of this process's PATH, in order. Empty and relative entries
  // ("", ".", "bin") are left out: a shell reads them as its current folder,
  // which is wherever the program happened to be started, never a place the user
  // chose for programs.
  static std::vector<std::filesystem::path> pathFolders();

  // The first executable named `name` in pathFolders(), as a shell finds a
  // command; none when there is none, or when `name` holds a "/" (it is a path,
  // not a name to look up).
  static std::optional<std::filesystem::path> locateOnPath(const std::string& name);
};

}  // namespace tarnkit
