// The installed desktop entries (freedesktop .desktop files) by the program they
// start, so a running program can be named by its desktop file id, the closest
// thing Linux has to an application's bundle identifier. The application
// tracker asks it once per tracker.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DesktopEntries {
 public:
  // Reads the "applications" folders of $XDG_DATA_HOME (else ~/.local/share) and
  // $XDG_DATA_DIRS (else /usr/local/share:/usr/share), earlier folders first.
  static DesktopEntries load();
  // Reads the given "applications" folders, earlier ones first.
  static DesktopEntries loadFrom(const std::vector<std::filesystem::path>& folders);

  // The desktop file id, without its ".desktop" suffix, of the entry whose Exec
  // or TryExec program is `executable`, or failing that whose program's file
  // name is `name` (the process's name: a script's own name, not its
  // interpreter's). org.example.Viewer.desktop gives "org.example.Viewer"; a
  // file in a subfolder, kde/viewer.desktop, gives "kde-viewer".
  std::optional<std::string> idFor(const std::filesystem::path& executable, std::string_view name) const;

 private:
  std::map<std::string, std::string> byPath_;  // absolute program path → id
  std::map<std::string, std::string> byName_;  // program file name → id
};

}  // namespace platform
