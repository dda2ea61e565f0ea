#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                     IN_CLOSE_WRITE | IN_MODIFY | IN_MOVE_SELF | IN_ONLYDIR;

double floorOr(double value, double floor) { return std::isnan(value) ? floor : std::max(value, floor); }

std::string lowerExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool isListedName(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name.front() == '.') return false;
  return !FolderWatcherService::ignoredExtensions().contains(lowerExtension(path));
}

std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Folders below `root` in listing order, hidden ones and their contents left out.
std::vector<fs::path> discoverSubdirectories(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end && found.size() < limit; it.increment(error)) {
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) found.push_back(standardized(it->path()));
  }
  return found;
}

}  // namespace

struct FolderWatcherService::Session {
  platform::UUID workflowID;
  fs::path rootURL;
  bool recursive = false;
  std::set<FolderWatchEvent> events;
  std::map<std::string, int> sources;  // directory path → inotify descriptor
  std::map<std::string, FileEntrySnapshot> snapshot;
  std::optional<Clock::time_point> pendingDebounce;
  std::map<std::string, Clock::time_point> recentTriggerTimestamps;
  std::atomic<bool> stopped{false};  // set under the service lock when the watch leaves `sessions_`
};

const std::set<std::string>& FolderWatcherService::ignoredExtensions() {
  static const std::set<std::string> set{"download", "crdownload", "part", "tmp", "opdownload"};
  return set;
}

FolderWatcherService::FolderWatcherService(double debounceInterval, double cooldownSeconds)
    : debounceInterval_(floorOr(debounceInterval, 0.05)), cooldownSeconds_(floorOr(cooldownSeconds, 0.5)) {
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotifyFd_ < 0 || epollFd_ < 0 || timerFd_ < 0 || wakeFd_ < 0) {
    const int error = errno;
    for (int fd : {inotifyFd_, epollFd_, timerFd_, wakeFd_}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::system_error(error, std::generic_category(), "folder watcher");
  }
  for (int fd : {inotifyFd_, timerFd_, wakeFd_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
  }
  worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

FolderWatcherService::~FolderWatcherService() {
  stopAll();
  worker_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  worker_.join();
  for (int fd : {inotifyFd_, epollFd_, timerFd_, wakeFd_}) ::close(fd);
}

void FolderWatcherService::setEventHandler(EventHandler handler) {
  platform::MutexLock guard(lock_);
  handler_ = std::move(handler);
}

void FolderWatcherService::post(std::function<void()> task) {
  {
    platform::MutexLock guard(lock_);
    tasks_.push_back(std::move(task));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void FolderWatcherService::sync(std::vector<FlowWorkflow> workflows, bool isPaused) {
  post([this, workflows = std::move(workflows), isPaused] { syncOnWorker(workflows, isPaused); });
}

void FolderWatcherService::markRecentlyProcessed(std::string path, platform::UUID workflowID) {
  post([this, path = std::move(path), workflowID] {
    platform::MutexLock guard(lock_);
    auto it = sessions_.find(workflowID);
    if (it != sessions_.end()) it->second->recentTriggerTimestamps[path] = Clock::now();
  });
}

std::vector<std::shared_ptr<FolderWatcherService::Session>> FolderWatcherService::takeAllSessions() {
  std::vector<std::shared_ptr<Session>> taken;
  platform::MutexLock guard(lock_);
  for (auto& [id, session] : sessions_) {
    session->stopped = true;
    taken.push_back(std::move(session));
  }
  sessions_.clear();
  return taken;
}

void FolderWatcherService::stopAll() {
  // The watches leave the map at once, so no diff that is running reports for
  // them; their kernel watches are removed on the worker, which owns them.
  auto taken = takeAllSessions();
  if (taken.empty()) return;
  post([this, taken = std::move(taken)] {
    for (const auto& session : taken) tearDown(*session);
  });
}

std::size_t FolderWatcherService::activeWatcherCount() const {
  platform::MutexLock guard(lock_);
  return sessions_.size();
}

bool FolderWatcherService::isWatching(const platform::UUID& workflowID) const {
  platform::MutexLock guard(lock_);
  return sessions_.contains(workflowID);
}

// ---- the worker ---------------------------------------------------------------

void FolderWatcherService::run(std::stop_token stop) {
  std::array<epoll_event, 8> ready{};
  while (!stop.stop_requested()) {
    const int count = epoll_wait(epollFd_, ready.data(), static_cast<int>(ready.size()), -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      const int fd = ready[static_cast<std::size_t>(i)].data.fd;
      if (fd == wakeFd_) {
        std::uint64_t value = 0;
        [[maybe_unused]] auto n = ::read(wakeFd_, &value, sizeof value);
        drainTasks();
      } else if (fd == inotifyFd_) {
        readInotify();
      } else if (fd == timerFd_) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto n = ::read(timerFd_, &expirations, sizeof expirations);
        fireDueDiffs();
      }
    }
  }
  // Leave no kernel watch behind; the descriptors close with the service.
  drainTasks();
}

void FolderWatcherService::drainTasks() {
  for (;;) {
    std::function<void()> task;
    {
      platform::MutexLock guard(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void FolderWatcherService::readInotify() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // The kernel dropped events: diff every watch rather than miss a file.
        std::vector<std::shared_ptr<Session>> all;
        {
          platform::MutexLock guard(lock_);
          for (auto& [id, session] : sessions_) all.push_back(session);
        }
        for (auto& session : all) scheduleDiff(*session);
        continue;
      }
      auto users = descriptorUsers_.find(event->wd);
      if (users == descriptorUsers_.end()) continue;
      if (event->mask & IN_IGNORED) {
        // The folder went away or was moved: the kernel has ended this watch.
        for (Session* session : users->second) {
          std::erase_if(session->sources, [&](const auto& entry) { return entry.second == event->wd; });
          scheduleDiff(*session);
        }
        descriptorUsers_.erase(users);
        continue;
      }
      if (event->mask & IN_MOVE_SELF) {
        // A moved folder is no longer the one the workflow names; the kernel
        // answers with IN_IGNORED, which ends the watch above.
        inotify_rm_watch(inotifyFd_, event->wd);
        continue;
      }
      for (Session* session : users->second) scheduleDiff(*session);
    }
  }
  rearmTimer();
}

void FolderWatcherService::scheduleDiff(Session& session) {
  if (session.stopped) return;
  session.pendingDebounce = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(debounceInterval_));
}

void FolderWatcherService::rearmTimer() {
  std::optional<Clock::time_point> earliest;
  {
    platform::MutexLock guard(lock_);
    for (const auto& [id, session] : sessions_) {
      if (session->pendingDebounce && (!earliest || *session->pendingDebounce < *earliest)) {
        earliest = session->pendingDebounce;
      }
    }
  }
  itimerspec spec{};
  if (earliest) {
    auto delay = std::max<Clock::duration>(*earliest - Clock::now(), std::chrono::microseconds(1));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  timerfd_settime(timerFd_, 0, &spec, nullptr);
}

void FolderWatcherService::fireDueDiffs() {
  std::vector<std::shared_ptr<Session>> due;
  const auto now = Clock::now();
  {
    platform::MutexLock guard(lock_);
    for (const auto& [id, session] : sessions_) {
      if (session->pendingDebounce && *session->pendingDebounce <= now) due.push_back(session);
    }
  }
  for (const auto& session : due) {
    session->pendingDebounce.reset();
    processDirectoryDiff(session);
  }
  rearmTimer();
}

void FolderWatcherService::syncOnWorker(const std::vector<FlowWorkflow>& workflows, bool isPaused) {
  if (isPaused) {
    for (const auto& session : takeAllSessions()) tearDown(*session);
    return;
  }
  std::set<platform::UUID> wanted;
  for (const auto& workflow : workflows) {
    const auto* trigger = workflow.trigger.as<FlowTrigger::FolderWatcher>();
    if (!workflow.isEnabled || !trigger) continue;
    const std::string expanded = FlowTemplateEngine::expandTilde(trigger->path);
    if (expanded.empty()) continue;
    std::error_code error;
    if (!fs::is_directory(expanded, error)) continue;
    const fs::path root = standardized(expanded);
    std::set<FolderWatchEvent> events(trigger->events.begin(), trigger->events.end());
    if (events.empty()) events = {FolderWatchEvent::created};
    wanted.insert(workflow.id);

    std::shared_ptr<Session> existing;
    {
      platform::MutexLock guard(lock_);
      if (auto it = sessions_.find(workflow.id); it != sessions_.end()) existing = it->second;
    }
    if (existing) {
      if (existing->rootURL == root && existing->recursive == trigger->recursive && existing->events == events) continue;
      tearDown(*existing);
    }
    auto session = std::make_shared<Session>();
    session->workflowID = workflow.id;
    session->rootURL = root;
    session->recursive = trigger->recursive;
    session->events = std::move(events);
    session->snapshot = captureSnapshot(root, trigger->recursive);
    attachMonitors(*session);
    platform::MutexLock guard(lock_);
    if (existing) existing->stopped = true;
    sessions_[workflow.id] = std::move(session);
  }
  std::vector<std::shared_ptr<Session>> unwanted;
  {
    platform::MutexLock guard(lock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      it->second->stopped = true;
      unwanted.push_back(std::move(it->second));
      it = sessions_.erase(it);
    }
  }
  for (const auto& session : unwanted) tearDown(*session);
}

void FolderWatcherService::attachMonitors(Session& session) {
  std::vector<std::string> directories{session.rootURL.string()};
  if (session.recursive) {
    for (auto& sub : discoverSubdirectories(session.rootURL, maxSubfolderWatches)) directories.push_back(sub.string());
  }
  const std::set<std::string> keep(directories.begin(), directories.end());
  for (auto it = session.sources.begin(); it != session.sources.end();) {
    if (keep.contains(it->first)) {
      ++it;
      continue;
    }
    auto users = descriptorUsers_.find(it->second);
    if (users != descriptorUsers_.end()) {
      users->second.erase(&session);
      if (users->second.empty()) {
        inotify_rm_watch(inotifyFd_, it->second);
        descriptorUsers_.erase(users);
      }
    }
    it = session.sources.erase(it);
  }
  for (const auto& directory : directories) {
    if (session.sources.contains(directory)) continue;
    const int wd = inotify_add_watch(inotifyFd_, directory.c_str(), kWatchMask);
    if (wd < 0) continue;  // unreadable or gone: a recursive watch tries again at its next diff
    session.sources[directory] = wd;
    descriptorUsers_[wd].insert(&session);
  }
}

void FolderWatcherService::tearDown(Session& session) {
  session.pendingDebounce.reset();
  for (const auto& [path, wd] : session.sources) {
    auto users = descriptorUsers_.find(wd);
    if (users == descriptorUsers_.end()) continue;
    users->second.erase(&session);
    if (users->second.empty()) {
      inotify_rm_watch(inotifyFd_, wd);
      descriptorUsers_.erase(users);
    }
  }
  session.sources.clear();
}

void FolderWatcherService::processDirectoryDiff(const std::shared_ptr<Session>& session) {
  if (session->stopped) return;
  if (session->recursive) attachMonitors(*session);
  auto previous = std::move(session->snapshot);
  session->snapshot = captureSnapshot(session->rootURL, session->recursive);

  std::set<std::uint64_t> removedInodes;
  for (const auto& [path, entry] : previous) {
    if (!session->snapshot.contains(path) && entry.inode != 0) removedInodes.insert(entry.inode);
  }
  const auto now = Clock::now();
  const auto cooldown = std::chrono::duration<double>(cooldownSeconds_);
  std::erase_if(session->recentTriggerTimestamps, [&](const auto& mark) { return now - mark.second >= cooldown; });

  std::vector<FolderWatchNotification> notifications;
  for (const auto& [path, entry] : session->snapshot) {
    if (session->recentTriggerTimestamps.contains(path)) continue;
    std::optional<FolderWatchEvent> kind;
    if (auto old = previous.find(path); old != previous.end()) {
      const bool changed = old->second.sizeBytes != entry.sizeBytes ||
                           std::fabs(old->second.modifiedEpoch - entry.modifiedEpoch) > 0.01;
      if (changed && session->events.contains(FolderWatchEvent::modified)) kind = FolderWatchEvent::modified;
    } else {
      const bool rename = entry.inode != 0 && removedInodes.contains(entry.inode);
      const FolderWatchEvent candidate = rename ? FolderWatchEvent::renamed : FolderWatchEvent::created;
      if (session->events.contains(candidate) || (rename && session->events.contains(FolderWatchEvent::created))) {
        kind = candidate;
      }
    }
    if (!kind) continue;
    session->recentTriggerTimestamps[path] = now;
    notifications.push_back({.workflowID = session->workflowID, .fileURL = fs::path(path), .event = *kind});
  }

  EventHandler handler;
  {
    platform::MutexLock guard(lock_);
    if (session->stopped) return;  // stopAll or a sync ended the watch while we listed
    handler = handler_;
  }
  if (!handler) return;
  for (const auto& notification : notifications) {
    if (session->stopped) return;
    handler(notification);
  }
}

// ---- listing ------------------------------------------------------------------

std::vector<fs::path> FolderWatcherService::enumerateFiles(const fs::path& folder, bool recursive, std::int64_t limit) {
  std::vector<fs::path> files;
  auto consider = [&](const fs::directory_entry& entry) {
    if (!isListedName(entry.path())) return false;
    std::error_code error;
    if (entry.is_directory(error) && !entry.is_symlink(error)) return false;
    files.push_back(standardized(entry.path()));
    return static_cast<std::int64_t>(files.size()) >= limit;
  };
  std::error_code error;
  if (recursive) {
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().starts_with(".")) {
        std::error_code typeError;
        if (it->is_directory(typeError)) it.disable_recursion_pending();
        continue;
      }
      if (consider(*it)) break;
    }
  } else {
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
      if (consider(*it)) break;
    }
  }
  return files;
}

std::map<std::string, FileEntrySnapshot> FolderWatcherService::captureSnapshot(const fs::path& root, bool recursive) {
  std::map<std::string, FileEntrySnapshot> snapshot;
  for (const auto& file : enumerateFiles(root, recursive, snapshotLimit)) {
    FileEntrySnapshot entry{.path = file.string()};
    struct stat info {};
    if (::stat(entry.path.c_str(), &info) == 0) {
      entry.sizeBytes = info.st_size;
      entry.modifiedEpoch = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    }
    struct stat link {};
    if (::lstat(entry.path.c_str(), &link) == 0) entry.inode = link.st_ino;
    snapshot[entry.path] = std::move(entry);
  }
  return snapshot;
}

std::vector<FlowFolderFilePreview> FolderWatcherService::scanFolder(const FlowWorkflow& workflow, std::int64_t maxFiles,
                                                                    platform::Date now) {
  const auto* trigger = workflow.trigger.as<FlowTrigger::FolderWatcher>();
  if (!trigger) return {};
  const std::string expanded = FlowTemplateEngine::expandTilde(trigger->path);
  if (expanded.empty()) return {};
  std::error_code error;
  if (!fs::exists(expanded, error)) return {};
  const FlowTimeZone timeZone;  // read only when a condition asks for it
  std::vector<FlowFolderFilePreview> rows;
  for (const auto& file : enumerateFiles(standardized(expanded), trigger->recursive, maxFiles)) {
    FlowFileMetadata metadata = FlowFileMetadata::inspect(file);
    FlowExecutionContext context{.workflowID = workflow.id,
                                 .workflowName = workflow.name,
                                 .triggerSource = "folderScan",
                                 .file = metadata,
                                 .environment = platform::processEnvironment(),
                                 .counter = 1,
                                 .now = now,
                                 .runUUID = platform::UUID().string()};
    auto evaluation = FlowConditionEvaluator::evaluate(workflow.conditionGroup, context, timeZone);
    rows.push_back({.metadata = std::move(metadata), .evaluation = std::move(evaluation)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.evaluation.matched != b.evaluation.matched) return a.evaluation.matched;
    return a.metadata.modifiedDate > b.metadata.modifiedDate;
  });
  return rows;
}

}  // namespace zivuzove
