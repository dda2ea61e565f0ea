#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <dirent.h>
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

bool isListedName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
  if (name.empty() || name.front() == '.') return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return !FolderWatcherService::ignoredExtensions().contains(ext);
}

std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

enum class EntryKind { file, folder };

// What an entry of a folder is to the watcher: a file when it is a regular file
// or a link that resolves to one, a folder when it is a real folder (never a link
// to one). FIFOs, sockets, devices, links to them, dangling links and link loops
// are nothing: opening one to read it would block or never end.
std::optional<EntryKind> kindOf(int folderFd, const char* name, unsigned char type) {
  struct stat info {};
  if (type == DT_UNKNOWN) {  // file systems that leave the type to a stat
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    if (S_ISDIR(info.st_mode)) return EntryKind::folder;
    if (!S_ISLNK(info.st_mode)) return std::nullopt;
    type = DT_LNK;
  }
  switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::folder;
    case DT_LNK:
      if (::fstatat(folderFd, name, &info, 0) == 0 && S_ISREG(info.st_mode)) return EntryKind::file;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Walks `folder` in listing order, depth first when `recursive`, entering real
// folders only (never links to folders, never hidden ones), and visits the files
// and folders it finds (see kindOf). Folders come and go while we read (build
// trees, unpackers, sync tools): one that vanishes or cannot be read between
// being listed and being opened is passed over and the walk goes on with the
// rest. `visit` returns true to end the walk; a `folder` that cannot be listed
// visits nothing.
void walkFolder(const std::string& folder, bool recursive,
                const std::function<bool(const std::string& path, EntryKind kind)>& visit) {
  struct Level {
    DIR* dir;
    std::string path;
  };
  std::vector<Level> open;
  auto enter = [&](int parentFd, const char* name, std::string path, int extraFlags) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return;
    }
    open.push_back({.dir = dir, .path = std::move(path)});
  };
  enter(AT_FDCWD, folder.c_str(), folder, 0);
  while (!open.empty()) {
    const dirent* entry = ::readdir(open.back().dir);
    if (entry == nullptr) {  // the end, or the rest of this folder cannot be read
      ::closedir(open.back().dir);
      open.pop_back();
      continue;
    }
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    const int folderFd = ::dirfd(open.back().dir);
    const auto kind = kindOf(folderFd, entry->d_name, entry->d_type);
    if (!kind) continue;
    std::string path = (open.back().path == "/" ? "" : open.back().path) + "/" + entry->d_name;
    if (visit(path, *kind)) break;
    if (recursive && *kind == EntryKind::folder) enter(folderFd, entry->d_name, std::move(path), O_NOFOLLOW);
  }
  for (const Level& level : open) ::closedir(level.dir);
}

// Folders below `root` in listing order, hidden ones and their contents left out.
std::vector<fs::path> discoverSubdirectories(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> found;
  if (limit == 0) return found;
  walkFolder(root.string(), true, [&](const std::string& path, EntryKind kind) {
    if (kind == EntryKind::folder) found.emplace_back(path);
    return found.size() >= limit;
  });
  return found;
}

FileEntrySnapshot inspect(std::string path) {
  FileEntrySnapshot entry{.path = std::move(path)};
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
  return entry;
}

std::uint64_t nameKey(const std::string& path) { return std::hash<std::string>{}(path); }

// Every file a listing named, kept as 64-bit hashes of the paths, sorted: a
// folder of a million files costs 8 MB. A new file whose path shared the hash of
// an old one would pass for old; beside a million others that happens about once
// in 10^13 new files.
class FileNames {
 public:
  void add(const std::string& path) { keys_.push_back(nameKey(path)); }
  void seal() { std::sort(keys_.begin(), keys_.end()); }
  bool contains(const std::string& path) const { return std::binary_search(keys_.begin(), keys_.end(), nameKey(path)); }

 private:
  std::vector<std::uint64_t> keys_;
};

// One listing of a watched folder: the files it follows (the first snapshotLimit
// of the listing, with their sizes, dates and serial numbers) and the name of
// every file it holds, so that a file that only moved into the followed part of
// the listing is never taken for a new one.
struct FolderListing {
  std::map<std::string, FileEntrySnapshot> snapshot;
  FileNames names;
  std::string firstUnfollowed;  // the first file past the limit; empty when there is none
};

bool isListedFile(const std::string& path, EntryKind kind) { return kind == EntryKind::file && isListedName(path); }

FolderListing listFolder(const fs::path& root, bool recursive) {
  FolderListing listing;
  walkFolder(root.string(), recursive, [&](const std::string& path, EntryKind kind) {
    if (!isListedFile(path, kind)) return false;
    listing.names.add(path);
    if (listing.snapshot.size() < FolderWatcherService::snapshotLimit) {
      listing.snapshot[path] = inspect(path);
    } else if (listing.firstUnfollowed.empty()) {
      listing.firstUnfollowed = path;
    }
    return false;
  });
  listing.names.seal();
  return listing;
}

}  // namespace

// What keeps a watch from seeing every change in its folder; each is told to the
// host once in the life of a watch.
enum class Shortfall { unwatchable, tooManyFiles, tooManySubfolders, watchLimit };

struct FolderWatcherService::Session {
  platform::UUID workflowID;
  fs::path rootURL;
  bool recursive = false;
  std::set<FolderWatchEvent> events;
  std::map<std::string, int> sources;  // directory path → inotify descriptor
  std::map<std::string, FileEntrySnapshot> snapshot;
  FileNames knownFiles;             // every file of the last listing, followed or not
  bool sourcesComplete = true;      // false while the user's watch limit keeps subfolders unwatched
  std::set<Shortfall> told;         // shortfalls the host has heard of
  std::vector<FlowProblem> untold;  // found on the worker; told when the step that found them ends
  std::optional<Clock::time_point> pendingDebounce;
  std::map<std::string, Clock::time_point> recentTriggerTimestamps;
  std::atomic<bool> stopped{false};  // set under the service lock when the watch leaves `sessions_`

  bool watches(const fs::path& root, bool isRecursive, const std::set<FolderWatchEvent>& kinds) const {
    return rootURL == root && recursive == isRecursive && events == kinds;
  }

  void tell(Shortfall what, std::string reason, std::string consequence) {
    if (!told.insert(what).second) return;
    untold.push_back({.file = rootURL,
                      .reason = std::move(reason),
                      .consequence = std::move(consequence),
                      .workflowID = workflowID});
  }

  void adopt(FolderListing listing) {
    if (!listing.firstUnfollowed.empty()) {
      tell(Shortfall::tooManyFiles, "holds more than the " + std::to_string(snapshotLimit) + " files a watch follows",
           "Changes to the files listed from " + listing.firstUnfollowed + " on are not reported.");
    }
    snapshot = std::move(listing.snapshot);
    knownFiles = std::move(listing.names);
  }
};

namespace {

std::string watchFailure(int error) {
  switch (error) {
    case ENOSPC: return "the user's limit of inotify watches is reached";
    case ENOMEM: return "the system has no memory left for another watch";
    default: return std::strerror(error);
  }
}

}  // namespace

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

void FolderWatcherService::setProblemHandler(ProblemHandler handler) {
  platform::MutexLock guard(lock_);
  problemHandler_ = std::move(handler);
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
    unwatched_.clear();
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
        rearmTimer();  // a task may have scheduled a diff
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
    unwatched_.clear();
    lastWorkflows_.clear();
    waitForFolders({});
    return;
  }
  std::set<platform::UUID> wanted;
  std::vector<fs::path> missing;
  std::map<platform::UUID, std::shared_ptr<Session>> stillUnwatched;
  std::vector<std::shared_ptr<Session>> toTell;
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

    std::shared_ptr<Session> existing;
    {
      platform::MutexLock guard(lock_);
      if (auto it = sessions_.find(workflow.id); it != sessions_.end()) existing = it->second;
    }
    if (existing) {
      if (existing->watches(root, trigger->recursive, events)) {
        wanted.insert(workflow.id);
        if (!existing->sourcesComplete) {  // subfolders the watch limit kept out get another try
          attachMonitors(*existing);
          toTell.push_back(existing);
        }
        continue;
      }
      tearDown(*existing);
    }
    // A watch that could not be set up before starts from the listing it took
    // then, so that the files made meanwhile are reported once it runs.
    std::shared_ptr<Session> session;
    if (auto it = unwatched_.find(workflow.id);
        it != unwatched_.end() && it->second->watches(root, trigger->recursive, events)) {
      session = it->second;
    } else {
      session = std::make_shared<Session>();
      session->workflowID = workflow.id;
      session->rootURL = root;
      session->recursive = trigger->recursive;
      session->events = std::move(events);
      session->adopt(listFolder(root, trigger->recursive));
    }
    const int failure = attachMonitors(*session);
    if (failure == ENOENT || failure == ENOTDIR) {  // gone since it was looked at
      missing.push_back(root);
      continue;
    }
    toTell.push_back(session);
    if (failure != 0) {
      tearDown(*session);
      session->tell(Shortfall::unwatchable, "cannot be watched: " + watchFailure(failure),
                    "Changes in it are not reported; setting up the watch is tried again at the next sync.");
      stillUnwatched[workflow.id] = session;
      continue;
    }
    const bool resumed = session->told.erase(Shortfall::unwatchable) > 0;
    platform::MutexLock guard(lock_);
    if (epoch_ != epoch) {  // stopAll ran meanwhile: this watch must not start
      session->stopped = true;
      guard.unlock();
      tearDown(*session);
      continue;
    }
    if (existing) existing->stopped = true;
    sessions_[workflow.id] = session;
    wanted.insert(workflow.id);
    if (resumed) scheduleDiff(*session);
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
  unwatched_ = std::move(stillUnwatched);
  for (const auto& session : toTell) tellHost(*session);
  waitForFolders(missing);
  lastWorkflows_ = std::move(workflows);
  lastEpoch_ = epoch;
}

// Gives the watch a source on its folder and, when it is recursive, on up to
// maxSubfolderWatches subfolders. Returns the error that keeps the folder itself
// from being watched, 0 when it is watched. Subfolders past the limit, or left
// without a source for want of watches, are told to the host (once).
int FolderWatcherService::attachMonitors(Session& session) {
  const std::string root = session.rootURL.string();
  if (!session.sources.contains(root)) {
    const int wd = inotify_add_watch(inotifyFd_, root.c_str(), kWatchMask);
    if (wd < 0) return errno;
    session.sources[root] = wd;
    descriptorUsers_[wd].insert(&session);
  }
  std::vector<std::string> directories{root};
  std::string firstUnwatched;
  if (session.recursive) {
    auto subfolders = discoverSubdirectories(session.rootURL, maxSubfolderWatches + 1);
    if (subfolders.size() > maxSubfolderWatches) {
      firstUnwatched = subfolders.back().string();
      subfolders.pop_back();
    }
    for (auto& sub : subfolders) directories.push_back(sub.string());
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
  std::string outOfWatches;
  for (const auto& directory : directories) {
    if (session.sources.contains(directory)) continue;
    const int wd = inotify_add_watch(inotifyFd_, directory.c_str(), kWatchMask);
    if (wd < 0) {
      // Unreadable or gone: the next diff tries again, as it does for the limit.
      if ((errno == ENOSPC || errno == ENOMEM) && outOfWatches.empty()) outOfWatches = directory;
      continue;
    }
    session.sources[directory] = wd;
    descriptorUsers_[wd].insert(&session);
  }
  session.sourcesComplete = outOfWatches.empty();
  const std::string onlyWhen = " are reported only when a watched folder changes";
  if (!firstUnwatched.empty()) {
    session.tell(Shortfall::tooManySubfolders,
                 "has more than the " + std::to_string(maxSubfolderWatches) + " subfolders a watch follows",
                 "Changes in " + firstUnwatched + " and the subfolders listed after it" + onlyWhen + ".");
  }
  if (!outOfWatches.empty()) {
    session.tell(Shortfall::watchLimit, "is watched only in part: " + watchFailure(ENOSPC),
                 "Changes in " + outOfWatches + " and the subfolders listed after it" + onlyWhen +
                     "; watching them is tried again at each change and at the next sync.");
  }
  return 0;
}

void FolderWatcherService::tellHost(Session& session) {
  if (session.untold.empty()) return;
  const std::vector<FlowProblem> problems = std::exchange(session.untold, {});
  ProblemHandler handler;
  {
    platform::MutexLock guard(lock_);
    if (session.stopped) return;
    handler = problemHandler_;
  }
  for (const auto& problem : problems) reportProblem(handler, problem);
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
  const auto previous = std::move(session->snapshot);
  const FileNames previousNames = std::move(session->knownFiles);
  session->adopt(listFolder(session->rootURL, session->recursive));

  // Files that left the folder, by serial number: a new path with one of them is a rename.
  std::multimap<std::uint64_t, const FileEntrySnapshot*> removed;
  for (const auto& [path, entry] : previous) {
    if (!session->knownFiles.contains(path) && entry.inode != 0) removed.emplace(entry.inode, &entry);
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
    } else if (previousNames.contains(path)) {
      continue;  // there before, past the files the watch follows: only its place in the listing moved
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
  for (const auto& notification : notifications) {
    if (!handler || session->stopped) break;
    handler(notification);
  }
  tellHost(*session);
}

// ---- listing ------------------------------------------------------------------

std::vector<fs::path> FolderWatcherService::enumerateFiles(const fs::path& folder, bool recursive, std::int64_t limit) {
  std::vector<fs::path> files;
  walkFolder(standardized(folder), recursive, [&](const std::string& path, EntryKind kind) {
    if (!isListedFile(path, kind)) return false;
    files.emplace_back(path);
    return static_cast<std::int64_t>(files.size()) >= limit;
  });
  return files;
}

std::map<std::string, FileEntrySnapshot> FolderWatcherService::captureSnapshot(const fs::path& root, bool recursive) {
  return listFolder(standardized(root), recursive).snapshot;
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
