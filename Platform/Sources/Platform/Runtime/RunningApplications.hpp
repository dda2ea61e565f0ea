// The user's running applications and the two requests made of them: bring a
// running one to the front, or start an installed one. The suite app registry
// asks these to show, activate and launch sibling apps.
//
// Linux has no application list, so this reads /proc: every process of the
// current user that is not a zombie. A process is named by its command name
// (/proc/<pid>/comm); because the kernel cuts that at 15 bytes, a name of that
// length is replaced by the executable's file name when that starts with it. A
// process whose executable lies inside a "<Name>.app" folder is named <Name>.
// Processes carry no bundle identifier here. This process and its ancestors are
// never listed: the command that asks, or the shell that started it, may well be
// named like an app without being one.
#pragma once

#include "Platform/Runtime/ProcessStatus.hpp"

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RunningApplication {
  pid_t pid = 0;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> localizedName;
  std::filesystem::path executableURL;  // empty when it cannot be read
};

// A listed process with the status it was listed by.
struct ListedProcess {
  RunningApplication application;
  ProcessStatus status;
};

class RunningApplications {
 public:
  // The current user's processes in ascending process id, other than this
  // process and its ancestors.
  static std::vector<RunningApplication> list();
  // The same with each one's /proc/<pid>/stat, for a reader that follows the
  // process family without reading it again.
  static std::vector<ListedProcess> listWithStatus();

  // True when a connection on the session bus owns `name` (an app's reverse-DNS
  // identifier): the app runs, whatever its process is called. False without a
  // session bus or for a text that is no well-known bus name.
  static bool isBusNameOwned(std::string_view name);

  // Reads one process; none when it is gone, another user's or a zombie.
  static std::optional<RunningApplication> read(pid_t pid);

  // Asks the application that owns the session-bus name `applicationID` (a
  // reverse-DNS identifier) to come to the front, through the freedesktop
  // application interface, which an app answers once it holds an
  // ApplicationBusName. Does not wait; without a session bus or with an
  // identifier that is no bus name it does nothing.
  static void activate(std::string_view applicationID);

  // Starts an app detached from this process (own session, standard streams on
  // /dev/null, no zombie left behind) and returns without waiting for it. The
  // path is the executable itself, or a "<Name>.app" folder whose executable is
  // Contents/MacOS/<Name>. False when there is no executable to start.
  static bool open(const std::filesystem::path& application);

  // The executable that open() would start.
  static std::optional<std::filesystem::path> executableOf(const std::filesystem::path& application);
};

}  // namespace platform
