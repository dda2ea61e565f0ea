// Tells when applications launch and quit, from successive readings of the
// user's processes. Linux has no notion of an application, so this one is made
// here: an application is a program the user started, with every process it
// starts in turn. A process starts an application of its own when its parent
// is not one of the user's listed processes (this process and its ancestors are
// never listed), when it leads its own process group (a shell's job), or when
// it runs in another control group than its parent (a desktop's launcher puts
// each app in a scope of its own); any other process belongs to its parent's
// application, even after its parent is gone; a process that runs another
// program (exec) is placed again. Applications are counted by identity (the
// desktop file id where a desktop entry names the program, else the program's
// name): one launches when its first process appears and quits when a reading
// finds none of its processes, however many it runs, and however fast they come
// and go, meanwhile.
//
// The trigger scheduler polls one tracker from its worker thread; a tracker is
// not shared between threads.
#pragma once

#include "Platform/Runtime/DesktopEntries.hpp"

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;              // process group id
  std::uint64_t startTime = 0;  // clock ticks after boot: tells a reused pid apart
  std::string name;             // as RunningApplications names it
  std::filesystem::path executable;
  std::string controlGroup;  // /proc/<pid>/cgroup
};

struct ApplicationChange {
  bool launched = true;  // false: terminated
  std::string name;
  std::string bundleIdentifier;  // the desktop file id, or empty

  bool operator==(const ApplicationChange&) const = default;
};

class RunningApplicationTracker {
 public:
  // Takes the user's processes as they are now as the starting point: what runs
  // already never counts as launched.
  explicit RunningApplicationTracker(DesktopEntries entries = DesktopEntries::load());
  // The same from a given reading, for tests.
  RunningApplicationTracker(DesktopEntries entries, const std::vector<ProcessEntry>& processes);

  // Reads the processes again and returns the launches and quits since the last
  // reading, quits first.
  std::vector<ApplicationChange> poll();
  std::vector<ApplicationChange> update(const std::vector<ProcessEntry>& processes);

  // The current user's processes (RunningApplications::list) with their family.
  static std::vector<ProcessEntry> readProcesses();

 private:
  struct Application {
    std::string name;
    std::string bundleIdentifier;
    int processes = 0;
  };
  struct Member {
    std::uint64_t startTime = 0;
    std::filesystem::path executable;  // the program it ran when it was placed
    std::string application;           // key into applications_
  };

  std::string applicationOf(const ProcessEntry& process, const std::map<pid_t, const ProcessEntry*>& current);

  DesktopEntries entries_;
  std::map<pid_t, Member> members_;
  std::map<std::string, Application> applications_;
};

}  // namespace platform
