#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE |
                                     IN_MODIFY | IN_MOVE_SELF | IN_ONLYDIR;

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

// From the type the listing gave, so a folder that is gone by now still counts
// as a folder (and is not listed as a file).
bool isRealDirectory(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error) && !entry.is_symlink(error);
}

// Walks `folder` in listing order, depth first when `recursive`, entering real
// folders only (never links to folders, never hidden ones). Folders come and go
// while we read (build trees, unpackers, sync tools): one that vanishes or cannot
// be read between being listed and being opened is passed over and the walk goes
// on with the rest. `visit` returns true to end the walk; a `folder` that cannot
// be listed visits nothing.
void walkFolder(const fs::path& folder, bool recursive, const std::function<bool(const fs::directory_entry&)>& visit) {
  std::error_code error;
  std::vector<fs::directory_iterator> open;
  open.emplace_back(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  while (!open.empty()) {
    if (open.back() == fs::directory_iterator()) {
      open.pop_back();
      continue;
    }
    const fs::directory_entry entry = *open.back();
    open.back().increment(error);
    if (error) {
      open.back() = fs::directory_iterator();  // the rest of this folder cannot be read
      error.clear();
    }
    if (entry.path().filename().string().starts_with(".")) continue;
    if (visit(entry)) return;
    if (!recursive || !isRealDirectory(entry)) continue;
    std::error_code typeError;
    fs::directory_iterator inside(entry.path(), fs::directory_options::skip_permission_denied, typeError);
    if (!typeError) open.push_back(std::move(inside));
  }
}

// Folders below `root` in listing order, hidden ones and their contents left out.
std::vector<fs::path> discoverSubdirectories(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> found;
  if (limit == 0) return found;
  walkFolder(root, true, [&](const fs::directory_entry& entry) {
    if (isRealDirectory(entry)) found.push_back(standardized(entry.path()));
    return found.size() >= limit;
  });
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

bool FileEntrySnapshot::isSameFileAs(const FileEntrySnapshot& other) const {
  return inode != 0 && inode == other.inode && birthTimeNs == other.birthTimeNs;
}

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
  ++epoch_;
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
  post([this, taken = std::move(taken)] {
    for (const auto& session : taken) tearDown(*session);
    lastWorkflows_.clear();
    waitForFolders({});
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
        if (!waiting_.empty()) pendingResync_ = debounceDeadline();
        continue;
      }
      if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
        folderGone(event->wd, (event->mask & IN_MOVE_SELF) != 0);
        continue;
      }
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && waitsOn(event->wd)) pendingResync_ = debounceDeadline();
      auto users = descriptorUsers_.find(event->wd);
      if (users == descriptorUsers_.end()) continue;
      for (Session* session : users->second) scheduleDiff(*session);
    }
  }
  rearmTimer();
}

FolderWatcherService::Clock::time_point FolderWatcherService::debounceDeadline() const {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(debounceInterval_));
}

void FolderWatcherService::scheduleDiff(Session& session) {
  if (session.stopped) return;
  session.pendingDebounce = debounceDeadline();
}

// The folder behind `descriptor` was deleted or moved away. A watch whose own
// folder it was ends; a watch that lost a subfolder diffs; a folder we waited
// in is looked for again.
void FolderWatcherService::folderGone(int descriptor, bool moved) {
  // A moved folder keeps its kernel watch until we drop it; the kernel answers
  // with IN_IGNORED, which then finds nothing left to do.
  if (moved) inotify_rm_watch(inotifyFd_, descriptor);
  bool lookAgain = std::erase_if(waiting_, [&](const auto& entry) { return entry.second == descriptor; }) > 0;
  auto users = descriptorUsers_.find(descriptor);
  if (users == descriptorUsers_.end()) {
    if (lookAgain) pendingResync_ = debounceDeadline();
    return;
  }
  const std::set<Session*> affected = std::move(users->second);
  descriptorUsers_.erase(users);
  for (Session* session : affected) {
    auto root = session->sources.find(session->rootURL.string());
    const bool ownFolder = root != session->sources.end() && root->second == descriptor;
    std::erase_if(session->sources, [&](const auto& entry) { return entry.second == descriptor; });
    if (ownFolder) {
      endWatch(session);
      lookAgain = true;
    } else {
      scheduleDiff(*session);
    }
  }
  if (lookAgain) pendingResync_ = debounceDeadline();
}

void FolderWatcherService::endWatch(Session* session) {
  std::shared_ptr<Session> ended;
  {
    platform::MutexLock guard(lock_);
    auto it = sessions_.find(session->workflowID);
    if (it == sessions_.end() || it->second.get() != session) return;
    it->second->stopped = true;
    ended = std::move(it->second);
    sessions_.erase(it);
  }
  tearDown(*ended);
}

// Watches, for each missing folder, the nearest folder above it that exists: the
// folder (or a folder on the way to it) can only come back as an entry created
// or moved in there.
void FolderWatcherService::waitForFolders(const std::vector<fs::path>& missing) {
  std::set<std::string> wanted;
  for (const auto& path : missing) {
    for (fs::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
      std::error_code error;
      if (fs::is_directory(up, error)) {
        wanted.insert(standardized(up));
        break;
      }
      if (up == up.root_path()) break;
    }
  }
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    const int descriptor = it->second;
    it = waiting_.erase(it);
    releaseDescriptor(descriptor);
  }
  for (const auto& folder : wanted) {
    if (waiting_.contains(folder)) continue;
    const int descriptor = inotify_add_watch(inotifyFd_, folder.c_str(), kWatchMask);
    if (descriptor >= 0) waiting_[folder] = descriptor;
  }
}

// Removes the kernel watch once neither a watch nor a wait uses it.
void FolderWatcherService::releaseDescriptor(int descriptor) {
  if (!descriptorUsers_.contains(descriptor) && !waitsOn(descriptor)) inotify_rm_watch(inotifyFd_, descriptor);
}

bool FolderWatcherService::waitsOn(int descriptor) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& entry) { return entry.second == descriptor; });
}

void FolderWatcherService::resync() {
  {
    platform::MutexLock guard(lock_);
    if (epoch_ != lastEpoch_) return;  // stopped since
  }
  // Only a sync that was not paused sets lastEpoch_, so the one replayed was not.
  syncOnWorker(lastWorkflows_, false);
}

void FolderWatcherService::rearmTimer() {
  std::optional<Clock::time_point> earliest = pendingResync_;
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
  if (pendingResync_ && *pendingResync_ <= now) {
    pendingResync_.reset();
    resync();
  }
  rearmTimer();
}

void FolderWatcherService::syncOnWorker(std::vector<FlowWorkflow> workflows, bool isPaused) {
  std::uint64_t epoch = 0;
  {
    platform::MutexLock guard(lock_);
    epoch = epoch_;
  }
  if (isPaused) {
    for (const auto& session : takeAllSessions()) tearDown(*session);
    lastWorkflows_.clear();
    waitForFolders({});
    return;
  }
  std::set<platform::UUID> wanted;
  std::vector<fs::path> missing;
  for (const auto& workflow : workflows) {
    const auto* trigger = workflow.trigger.as<FlowTrigger::FolderWatcher>();
    if (!workflow.isEnabled || !trigger) continue;
    const std::string expanded = FlowTemplateEngine::expandTilde(trigger->path);
    if (expanded.empty()) continue;
    std::error_code error;
    if (!fs::is_directory(expanded, error)) {
      missing.emplace_back(standardized(expanded));
      continue;
    }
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
      if (existing->rootURL == root && existing->recursive == trigger->recursive && existing->events == events)
        continue;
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
    if (epoch_ != epoch) {  // stopAll ran meanwhile: this watch must not start
      guard.unlock();
      tearDown(*session);
      continue;
    }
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
  waitForFolders(missing);
  lastWorkflows_ = std::move(workflows);
  lastEpoch_ = epoch;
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
    forgetUser(it->second, session);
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

void FolderWatcherService::forgetUser(int descriptor, Session& session) {
  auto users = descriptorUsers_.find(descriptor);
  if (users == descriptorUsers_.end()) return;
  users->second.erase(&session);
  if (!users->second.empty()) return;
  descriptorUsers_.erase(users);
  releaseDescriptor(descriptor);
}

void FolderWatcherService::tearDown(Session& session) {
  session.pendingDebounce.reset();
  for (const auto& [path, wd] : session.sources) forgetUser(wd, session);
  session.sources.clear();
}

void FolderWatcherService::processDirectoryDiff(const std::shared_ptr<Session>& session) {
  if (session->stopped) return;
  if (session->recursive) attachMonitors(*session);
  auto previous = std::move(session->snapshot);
  session->snapshot = captureSnapshot(session->rootURL, session->recursive);

  std::multimap<std::uint64_t, const FileEntrySnapshot*> removed;
  for (const auto& [path, entry] : previous) {
    if (!session->snapshot.contains(path) && entry.inode != 0) removed.emplace(entry.inode, &entry);
  }
  const auto now = Clock::now();
  const auto cooldown = std::chrono::duration<double>(cooldownSeconds_);
  std::erase_if(session->recentTriggerTimestamps, [&](const auto& mark) { return now - mark.second >= cooldown; });

  std::vector<FolderWatchNotification> notifications;
  for (const auto& [path, entry] : session->snapshot) {
    if (session->recentTriggerTimestamps.contains(path)) continue;
    std::optional<FolderWatchEvent> kind;
    if (auto old = previous.find(path); old != previous.end()) {
      const bool changed =
          old->second.sizeBytes != entry.sizeBytes || std::fabs(old->second.modifiedEpoch - entry.modifiedEpoch) > 0.01;
      if (changed && session->events.contains(FolderWatchEvent::modified)) kind = FolderWatchEvent::modified;
    } else {
      const FileEntrySnapshot& added = entry;  // older compilers cannot capture a structured binding
      const auto [first, last] = removed.equal_range(added.inode);
      const bool rename = std::any_of(first, last, [&](const auto& gone) { return gone.second->isSameFileAs(added); });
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
  walkFolder(folder, recursive, [&](const fs::directory_entry& entry) {
    if (!isListedName(entry.path()) || isRealDirectory(entry)) return false;
    files.push_back(standardized(entry.path()));
    return static_cast<std::int64_t>(files.size()) >= limit;
  });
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
    struct statx link {};
    if (::statx(AT_FDCWD, entry.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &link) == 0) {
      entry.inode = link.stx_ino;
      if (link.stx_mask & STATX_BTIME) {
        entry.birthTimeNs = static_cast<std::int64_t>(link.stx_btime.tv_sec) * 1'000'000'000 + link.stx_btime.tv_nsec;
      }
    }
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
