/*
 * Turns successive process readings into launches and quits. Each reading passes through update(),
 * which drops members that ended or changed program, places the new processes through
 * applicationOf(), and then sweeps out applications left without a process. members_ maps each pid
 * to an application key, and applications_ holds the process count for that key, so the two must
 * change together. Both carry over from one reading to the next, which makes each result relative
 * to the previous call.
 */
#include "Platform/Runtime/RunningApplicationTracker.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Runtime/RunningApplications.hpp"

#include <algorithm>
#include <set>

namespace platform {

RunningApplicationTracker::RunningApplicationTracker(DesktopEntries entries)
    : RunningApplicationTracker(std::move(entries), readProcesses()) {}

RunningApplicationTracker::RunningApplicationTracker(DesktopEntries entries, const std::vector<ProcessEntry>& processes)
    : entries_(std::move(entries)) {
  // The returned launches are dropped here; the call serves to fill members_ and applications_ as
  // the baseline.
  update(processes);
}

std::vector<ProcessEntry> RunningApplicationTracker::readProcesses() {
  std::vector<ProcessEntry> processes;
  for (auto& [app, status] : RunningApplications::listWithStatus()) {
    processes.push_back({.pid = app.pid,
                         .parent = status.parent,
                         .group = status.group,
                         .startTime = status.startTime,
                         .name = app.localizedName.value_or(""),
                         .executable = std::move(app.executableURL),
                         .controlGroup = readFile("/proc/" + std::to_string(app.pid) + "/cgroup").value_or("")});
  }
  return processes;
}

std::vector<ApplicationChange> RunningApplicationTracker::poll() { return update(readProcesses()); }

// Returns the key of the parent's application or of the process's own, creating that entry with no
// processes; update() does the counting. For example, a shell with pid 100 starts an editor with
// pid 200 and group 200, which gets its own key; the editor's helper 201, still in group 200 and
// the same control group, inherits that key.
std::string RunningApplicationTracker::applicationOf(const ProcessEntry& process,
                                                     const std::map<pid_t, const ProcessEntry*>& current) {
  const auto parent = current.find(process.parent);
  const auto parentMember = members_.find(process.parent);
  const bool ownJob = process.group == process.pid;
  const bool childOfApplication = parent != current.end() && parentMember != members_.end() &&
                                  parentMember->second.startTime == parent->second->startTime;
  if (childOfApplication && !ownJob && parent->second->controlGroup == process.controlGroup) {
    return parentMember->second.application;
  }
  const std::string bundle = entries_.idFor(process.executable, process.name).value_or("");
  // The prefixes keep a desktop file id and an equal plain process name from sharing an entry.
  const std::string key = bundle.empty() ? "name:" + process.name : "id:" + bundle;
  auto [application, fresh] = applications_.try_emplace(key);
  if (fresh) application->second = {.name = process.name, .bundleIdentifier = bundle, .processes = 0};
  return key;
}

std::vector<ApplicationChange> RunningApplicationTracker::update(const std::vector<ProcessEntry>& processes) {
  std::map<pid_t, const ProcessEntry*> current;
  // The pointers refer into the caller's vector, so the map is good for this call only.
  for (const auto& process : processes) current[process.pid] = &process;

  // What ran at the last reading. An application runs on while any process of
  // it is alive from one reading to the next, however many came and went
  // between: one whose processes all turned over within a reading neither quits
  // nor launches.
  std::set<std::string> ranBefore;
  for (const auto& [key, application] : applications_) ranBefore.insert(key);

  // Processes that ended, whose pid now names another process, or that run
  // another program now: one seen between fork and exec was taken for its
  // parent's program, and is placed again by the program it runs.
  for (auto it = members_.begin(); it != members_.end();) {
    auto now = current.find(it->first);
    // An unreadable executable path counts as unchanged, so the process keeps its place. Later
    // changes of group or control group are not looked at.
    if (now != current.end() && now->second->startTime == it->second.startTime &&
        (now->second->executable.empty() || now->second->executable == it->second.executable)) {
      ++it;
      continue;
    }
    if (auto application = applications_.find(it->second.application); application != applications_.end()) {
      --application->second.processes;
    }
    it = members_.erase(it);
  }
  // New processes, parents before their children.
  std::vector<const ProcessEntry*> fresh;
  for (const auto& process : processes) {
    if (!members_.contains(process.pid)) fresh.push_back(&process);
  }
  // applicationOf() finds a parent only once it is in members_, hence oldest first, with the lower
  // pid first within one clock tick.
  std::sort(fresh.begin(), fresh.end(), [](const ProcessEntry* a, const ProcessEntry* b) {
    return a->startTime != b->startTime ? a->startTime < b->startTime : a->pid < b->pid;
  });
  std::vector<ApplicationChange> quits, launches;
  for (const ProcessEntry* process : fresh) {
    const std::string key = applicationOf(*process, current);
    members_[process->pid] = {.startTime = process->startTime, .executable = process->executable, .application = key};
    Application& application = applications_[key];
    // If an application's only process 100 ends and 200 takes over, its count goes 1, 0, 1;
    // ranBefore holds the key, so no launch is reported.
    if (application.processes++ == 0 && !ranBefore.contains(key)) {
      launches.push_back(
          {.launched = true, .name = application.name, .bundleIdentifier = application.bundleIdentifier});
    }
  }
  // Runs after the placements, since an entry at zero may have gained a new process by now.
  for (auto it = applications_.begin(); it != applications_.end();) {
    if (it->second.processes > 0) {
      ++it;
      continue;
    }
    quits.push_back({.launched = false, .name = it->second.name, .bundleIdentifier = it->second.bundleIdentifier});
    it = applications_.erase(it);
  }
  quits.insert(quits.end(), launches.begin(), launches.end());
  return quits;
}

}  // namespace platform
