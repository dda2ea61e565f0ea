#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessEnvironment.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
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
#include <deque>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE |
                                     IN_MODIFY | IN_MOVE_SELF | IN_ONLYDIR;

// What changes where a name on the way to a watched folder leads. Every bit is in
// kWatchMask too, so a folder both watched and on the way keeps what it needs.
constexpr std::uint32_t kWayMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR;

// A watch that cannot be set for want of watches or memory is tried again this
// often, as a listing that failed is.
constexpr auto kRetryInterval = std::chrono::seconds(1);

double floorOr(double value, double floor) { return std::isnan(value) ? floor : std::max(value, floor); }

std::string standardizedText(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Sets a kernel watch on the folder `path` leads to at this moment and says
// which folder that is. The folder is opened first and watched through its
// descriptor, so that the folder named is the folder watched even when the path
// is re-pointed in between. Returns the watch descriptor, or the error negated.
std::pair<int, FolderIdentity> watchFolder(int inotifyFd, const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {-errno, {}};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return {-error, {}};
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int wd = inotify_add_watch(inotifyFd, self.c_str(), kWatchMask);
  if (wd < 0 && errno == ENOENT) wd = inotify_add_watch(inotifyFd, path.c_str(), kWatchMask);  // no /proc here
  const int error = errno;
  ::close(fd);
  if (wd < 0) return {-error, {}};
  return {wd, {.device = static_cast<std::uint64_t>(info.st_dev), .inode = static_cast<std::uint64_t>(info.st_ino)}};
}

// The folders in which the names on `path` are looked up, each with those names:
// every folder above its last name and, for each link on the way, the folders
// its target passes through. A change of one of those names (renamed, removed,
// made, a link re-pointed) can change where the path leads. The walk stops where
// the path leads nowhere: the name missing there is the one to wait for.
std::map<std::string, std::set<std::string>> foldersOnTheWay(const fs::path& path) {
  std::map<std::string, std::set<std::string>> way;
  std::error_code error;
  const fs::path absolute = path.is_absolute() ? path : fs::current_path(error) / path;
  std::deque<std::string> rest;
  for (const auto& part : absolute.relative_path()) rest.push_back(part.string());
  std::string current = "/";  // a folder reached through no link
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      current = fs::path(current).parent_path().string();
      continue;
    }
    way[current].insert(name);
    const std::string next = current == "/" ? "/" + name : current + "/" + name;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) break;
    if (S_ISLNK(info.st_mode)) {
      const fs::path target = fs::read_symlink(next, error);
      if (error || ++links > 40) break;
      std::vector<std::string> parts;
      for (const auto& part : target.relative_path()) parts.push_back(part.string());
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (target.is_absolute()) current = "/";
      continue;
    }
    if (!S_ISDIR(info.st_mode)) break;
    current = next;
  }
  return way;
}

// The watch descriptors the kernel holds on `inotifyFd`, from its own list of
// them; nothing where that list cannot be read.
std::optional<std::set<int>> liveDescriptors(int inotifyFd) {
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(inotifyFd));
  if (!in) return std::nullopt;
  std::set<int> live;
  const std::string prefix = "inotify wd:";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) live.insert(static_cast<int>(std::strtol(line.c_str() + prefix.size(), nullptr, 16)));
  }
  return live;
}

bool isOutOfWatches(int error) { return error == ENOSPC || error == ENOMEM; }

// Calls a handler of the host's on the worker. One that throws must not end the
// process, nor the watches of every workflow: what it threw goes to the app's
// runtime log, and the watch goes on with the next change.
void callHostHandler(std::string_view handler, const std::string& about, const std::function<void()>& call) {
  std::string failure;
  try {
    call();
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an exception that is not a std::exception";
  }
  const std::string& app = platform::Bundle::main().info().name;
  tarnkit::TarnAppLogger::shared(app.empty() ? platform::processName() : app)
      ->error("The " + std::string(handler) + " failed on " + about + ": " + failure + ". The watch goes on.",
              "folderWatcher");
}

std::optional<FolderIdentity> folderAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{.device = static_cast<std::uint64_t>(info.st_dev),
                        .inode = static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

// What keeps a watch from seeing every change in its folder; each is told to the
// host once in the life of a watch.
enum class Shortfall { unwatchable, tooManyFiles, tooManySubfolders, watchLimit, unlistable };

struct FolderWatcherService::Session {
  platform::UUID workflowID;
  fs::path rootURL;
  bool recursive = false;
  std::set<FolderWatchEvent> events;
  std::map<std::string, int> sources;  // directory path → inotify descriptor
  FolderIdentity folder;               // the folder the kernel watch on rootURL is on
  FolderListing listing;               // the last good listing
  bool hasListing = false;             // false until the first good listing, which is no news
  // When the path was last seen leading to the folder watched, by the clock that
  // stamps births: a change of the path came later.
  std::int64_t pathSeenNs = 0;
  // Until the first good listing: what it is compared with, the last listing of
  // the folder the path led to before (this watch's, before the path changed, or
  // the one of the watch this one takes up again), or an empty one from when this
  // watch was being set, and when the path was last seen leading there. What came
  // after that is news then.
  std::optional<FolderListing> lostListing;
  std::int64_t lostSeenNs = 0;
  bool movedUntold = false;  // on another folder than the host heard of, until the path has settled
  // Files were taken as news on their change time alone since the host last
  // heard of a move: old files changed since may be among them.
  bool byChangeTimeUntold = false;
  bool sourcesComplete = true;      // false while the user's watch limit keeps subfolders unwatched
  std::set<Shortfall> told;         // shortfalls the host has heard of
  std::vector<FlowProblem> untold;  // found on the worker; told when the step that found them ends
  std::optional<Clock::time_point> pendingDebounce;
  Clock::time_point burstStart;  // the first event of the burst the pending diff waits for
  std::map<std::string, Clock::time_point> recentTriggerTimestamps;
  std::atomic<bool> stopped{false};  // set under the service lock when the watch leaves `sessions_`
  // What the kernel told since the last good listing: the entries its events
  // named (the next listing reads their folders again), the folders to take as
  // new (made or moved in, or watched only now) and the names moved. When events
  // may have been missed, the next listing reads every folder.
  std::set<std::string> namedEntries;
  std::set<std::string> renewedFolders;
  FolderMoves moves;
  std::map<std::uint32_t, std::string> movedFrom;  // by cookie, until the other half of the move comes
  bool listAll = true;
  bool subfoldersChanged = false;       // a subfolder came or went: set the kernel watches again
  Clock::time_point nextFullListing{};  // when folders that send no events may be read again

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

  // Takes `next` as the last good listing; returns what is news in it. `madeSince`:
  // the folder, or one on the way to it, was heard being made since the path was
  // last seen leading to the folder before (where births are not kept, it tells
  // that every file in it came since).
  std::vector<FolderChange> adopt(FolderListing next, bool madeSince = false) {
    if (const std::size_t unfollowed = next.unfollowedCount(); unfollowed > 0) {
      const bool one = unfollowed == 1;
      tell(Shortfall::tooManyFiles, "holds more than the " + std::to_string(snapshotLimit) + " files a watch follows",
           one ? "The other file in it now is not followed; changes to it are not reported."
               : "The other " + std::to_string(unfollowed) +
                     " files in it now are not followed; changes to them are not reported.");
    }
    told.erase(Shortfall::unlistable);  // told again should it fail again
    std::vector<FolderChange> news;
    if (hasListing) {
      news = next.changesSince(listing, moves);
    } else if (lostListing) {
      FolderArrivals arrivals = next.arrivedSince(*lostListing, lostSeenNs, madeSince);
      news = std::move(arrivals.files);
      byChangeTimeUntold = byChangeTimeUntold || arrivals.byChangeTime;
    }
    lostListing.reset();
    lostSeenNs = 0;
    listing = std::move(next);
    hasListing = true;
    namedEntries.clear();
    renewedFolders.clear();
    moves = {};
    listAll = false;
    subfoldersChanged = false;
    return news;
  }

  // Notes what an event on `descriptor` tells the next listing. Only an event
  // that names an entry changes what the folder lists.
  void heard(int descriptor, const inotify_event& event) {
    if (event.len == 0 || event.name[0] == '\0') return;
    for (const auto& [folder, wd] : sources) {
      if (wd != descriptor) continue;
      std::string path = (folder == "/" ? "" : folder) + "/" + event.name;
      namedEntries.insert(path);
      if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))) {
        subfoldersChanged = true;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) renewedFolders.insert(path);
      }
      if (event.mask & IN_MOVED_FROM) {
        if (movedFrom.size() >= 1024) movedFrom.clear();  // moved out of the watch, most of them
        movedFrom[event.cookie] = std::move(path);
      } else if (event.mask & IN_MOVED_TO) {
        if (auto from = movedFrom.extract(event.cookie)) moves.add(std::move(from.mapped()), std::move(path));
      }
    }
  }

  // Events may have been missed: the next listing reads every folder.
  void loseTrack() {
    listAll = true;
    moves.lose();
  }

  // The next listing: of the folders where events came, or of every folder when
  // some may have been missed. Folders without a kernel watch (past the subfolder
  // limit or the user's watch limit) send no events; after a change elsewhere
  // they are read whole, as often as keeps that to a fiftieth of the time.
  FolderListing nextListing() {
    const auto begun = Clock::now();
    auto readingAllTakesItsShare = [&] {
      const auto now = Clock::now();
      nextFullListing = now + 49 * (now - begun);
    };
    if (!hasListing || listAll) {
      FolderListing all = FolderListing::take(rootURL.string(), recursive);
      readingAllTakesItsShare();
      return all;
    }
    // More folders than kernel watches: some have none, whichever they are.
    const bool surelyUnwatched = recursive && listing.folderCount() > sources.size();
    std::vector<std::string> unwatched;
    if (recursive && (!surelyUnwatched || begun >= nextFullListing)) {
      for (auto& folder : listing.folders()) {
        if (!sources.contains(folder)) unwatched.push_back(std::move(folder));
      }
    }
    if (unwatched.empty() && !surelyUnwatched) return listing.retake(namedEntries, renewedFolders);
    if (begun < nextFullListing) {
      if (!pendingDebounce) pendingDebounce = burstStart = nextFullListing;  // then they are read
      return listing.retake(namedEntries, renewedFolders);
    }
    std::set<std::string> renewed = renewedFolders;
    renewed.insert(unwatched.begin(), unwatched.end());
    FolderListing next = listing.retake(namedEntries, renewed);
    readingAllTakesItsShare();
    return next;
  }

  // What stands for this watch's folder once the watch is lost or moves.
  PathBefore lastListing() && {
    PathBefore before{.untold = movedUntold, .byChangeTime = byChangeTimeUntold};
    if (hasListing) {
      before.listing = std::move(listing);
      before.seenNs = pathSeenNs;
    } else if (lostListing) {
      before.listing = std::move(*lostListing);
      before.seenNs = lostSeenNs;
    } else {
      before.listing = FolderListing::nothingYet();
    }
    return before;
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
  // A mount made or removed changes where a path leads without any inotify
  // event on the folders watched; the mount table tells of each change.
  mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mountsFd_ >= 0) {
    epoll_event ev{};
    ev.events = EPOLLPRI;
    ev.data.fd = mountsFd_;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, mountsFd_, &ev) != 0) {
      ::close(mountsFd_);
      mountsFd_ = -1;
    }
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
  if (mountsFd_ >= 0) ::close(mountsFd_);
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
  wakeWorker();
}

void FolderWatcherService::wakeWorker() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void FolderWatcherService::sync(std::vector<FlowWorkflow> workflows, bool isPaused) {
  {
    platform::MutexLock guard(lock_);
    const std::uint64_t stops = stops_;
    tasks_.push_back([this, workflows = std::move(workflows), isPaused, stops] {
      {
        platform::MutexLock guard(lock_);
        if (stops_ != stops) return;  // a stopAll that came after this sync ends what it would start
      }
      syncOnWorker(workflows, isPaused);
    });
  }
  wakeWorker();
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
  // The stop is counted and its teardown queued under one lock, so each sync is
  // either before both (and does nothing) or after both.
  {
    platform::MutexLock guard(lock_);
    ++stops_;
    auto taken = takeAllSessions();
    tasks_.push_back([this, taken = std::move(taken)] {
      for (const auto& session : taken) tearDown(*session);
      forgetWanted();
    });
  }
  wakeWorker();
  // A handler call in flight ends before this returns; any later one finds the
  // service stopped. A handler that stops the service from the worker is that call.
  if (std::this_thread::get_id() != worker_.get_id()) {
    platform::MutexLock calling(callLock_);
  }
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
      } else if (fd == mountsFd_) {
        // Where each path leads is looked at again, once the burst of mount
        // changes (a mount brings its submounts) has settled. A mount inside a
        // watched tree sends no event: the next listing reads every folder.
        {
          platform::MutexLock guard(lock_);
          for (auto& [id, session] : sessions_) session->loseTrack();
        }
        resyncBy(debounceDeadline());
        rearmTimer();
      }
    }
    // Events read ahead while a folder was taken up send no wake-up of their
    // own; a name on the way that changed has the paths looked at now, once
    // the events read so far are handled.
    while (!readAhead_.empty() || lookPending_) {
      if (!readAhead_.empty()) readInotify();
      if (lookPending_) {
        lookPending_ = false;
        resync(/*final=*/false);
        rearmTimer();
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
  bool overflowed = false;
  for (;;) {
    // What was read ahead comes first, in the order the kernel queued it; more
    // may be read ahead while it is handled.
    if (!readAhead_.empty()) {
      const std::vector<char> ahead = std::exchange(readAhead_, {});
      handleEvents(ahead.data(), ahead.size(), overflowed);
      continue;
    }
    const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
    if (length <= 0) break;
    noteMadeFolders(buffer, static_cast<std::size_t>(length));
    handleEvents(buffer, static_cast<std::size_t>(length), overflowed);
  }
  if (overflowed) {
    // The kernel dropped events, perhaps the end of a kernel watch: each watch is
    // set again where it is gone and diffed rather than miss a file, and where
    // each path leads is looked at again.
    recheckWatches();
    std::vector<std::shared_ptr<Session>> all;
    {
      platform::MutexLock guard(lock_);
      for (auto& [id, session] : sessions_) all.push_back(session);
    }
    for (auto& session : all) {
      session->loseTrack();
      scheduleDiff(*session);
    }
    resyncBy(debounceDeadline());
  }
  rearmTimer();
}

void FolderWatcherService::readAhead() {
  constexpr std::size_t chunk = 64 * 1024;
  while (readAhead_.size() < 16 * chunk) {  // the rest waits in the kernel's queue
    const std::size_t at = readAhead_.size();
    readAhead_.resize(at + chunk);
    const ssize_t length = ::read(inotifyFd_, readAhead_.data() + at, chunk);
    readAhead_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
    if (length <= 0) break;
    noteMadeFolders(readAhead_.data() + at, static_cast<std::size_t>(length));
  }
}

// A folder made (not moved in) where a name on the way to a watched path is
// looked up holds nothing that was there before the path changed: noted, by
// its identity, for the workflows whose way it is.
void FolderWatcherService::noteMadeFolders(const char* events, std::size_t length) {
  for (std::size_t offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
    offset += sizeof(inotify_event) + event->len;
    if ((event->mask & (IN_CREATE | IN_ISDIR)) != (IN_CREATE | IN_ISDIR) || event->len == 0) continue;
    auto way = wayNames_.find(event->wd);
    if (way == wayNames_.end()) continue;
    auto name = way->second.names.find(event->name);
    if (name == way->second.names.end()) continue;
    const std::string path = (way->second.path == "/" ? "" : way->second.path) + "/" + event->name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    const FolderIdentity made{.device = static_cast<std::uint64_t>(info.st_dev),
                              .inode = static_cast<std::uint64_t>(info.st_ino)};
    for (const auto& id : name->second) madeOnTheWay_[id].insert(made);
  }
}

void FolderWatcherService::handleEvents(const char* events, std::size_t length, bool& overflowed) {
  for (std::size_t offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
    offset += sizeof(inotify_event) + event->len;
    if (event->mask & IN_Q_OVERFLOW) {
      overflowed = true;  // dealt with once the queue is read
      continue;
    }
    if (event->mask & IN_UNMOUNT) {  // the kernel ends the watch: IN_IGNORED follows, with nothing left to do
      folderGone(event->wd, /*moved=*/false, /*unmounted=*/true);
      continue;
    }
    if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
      folderGone(event->wd, (event->mask & IN_MOVE_SELF) != 0);
      continue;
    }
    if ((event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) && event->len > 0) {
      auto way = wayNames_.find(event->wd);
      if (way != wayNames_.end() && way->second.names.contains(event->name)) {
        // Looked at once, so that a file made right after the change is listed
        // in the folder the path leads to now; the resync after the debounce
        // ends a watch whose path still leads to no folder then.
        lookPending_ = true;
        resyncBy(debounceDeadline());
      }
    }
    auto users = descriptorUsers_.find(event->wd);
    if (users == descriptorUsers_.end()) continue;
    for (Session* session : users->second) {
      session->heard(event->wd, *event);
      scheduleDiff(*session);
    }
  }
}

bool FolderWatcherService::madeOnTheWay(const Session& session) {
  // A folder made before a file that a listing holds was heard before that file
  // was made: what the kernel queued by now tells of every such folder.
  readAhead();
  auto made = madeOnTheWay_.extract(session.workflowID);
  if (!made) return false;
  if (const auto identity = folderAt(session.rootURL.string()); identity && made.mapped().contains(*identity)) {
    return true;
  }
  for (const auto& [folder, names] : foldersOnTheWay(session.rootURL)) {
    if (const auto identity = folderAt(folder); identity && made.mapped().contains(*identity)) return true;
  }
  return false;
}

// After lost events a kernel watch may have ended unheard: its folder deleted,
// and perhaps made again on the same serial number, which a look at the path
// cannot tell from the folder watched. The kernel's list of the watches it holds
// tells; a watch gone is set again by path, and the folder found there is
// compared with the last listing, as after any lost event. Without that list,
// each folder is watched again by path: the kernel hands back the descriptor of
// a live watch on the same folder, and a new one otherwise.
void FolderWatcherService::recheckWatches() {
  const auto live = liveDescriptors(inotifyFd_);
  std::vector<std::shared_ptr<Session>> all;
  {
    platform::MutexLock guard(lock_);
    for (auto& [id, session] : sessions_) all.push_back(session);
  }
  for (const auto& session : all) {
    if (session->stopped) continue;
    const std::string root = session->rootURL.string();
    std::map<std::string, int> renewed;  // negative: gone, for the next diff to look at again
    int rootFailure = 0;
    bool rootGone = false;
    bool rootMoved = false;
    for (const auto& [directory, descriptor] : session->sources) {
      if (live && live->contains(descriptor)) continue;
      const auto [wd, folder] = watchFolder(inotifyFd_, directory);
      if (wd == descriptor) continue;
      if (directory == root) {
        rootGone = wd < 0;
        rootFailure = -wd;
        // With no list to tell, the watch may be alive and the path re-pointed.
        rootMoved = wd >= 0 && !live && folder != session->folder;
        if (rootMoved) releaseDescriptor(wd);
        if (rootGone || rootMoved) break;
        session->folder = folder;
      }
      renewed[directory] = wd;
    }
    if (rootGone) {
      loseWatch(session.get(), rootFailure);
      continue;
    }
    if (rootMoved) {
      relocate(session);
      continue;
    }
    for (const auto& [directory, wd] : renewed) {
      forgetUser(session->sources[directory], *session);
      if (wd < 0) {
        session->sources.erase(directory);
        continue;
      }
      session->sources[directory] = wd;
      descriptorUsers_[wd].insert(session.get());
    }
  }
}

FolderWatcherService::Clock::time_point FolderWatcherService::debounceDeadline() const {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(debounceInterval_));
}

// However busy the folder, a burst is diffed this long after its first event at
// the latest: a few debounce periods, and at least a second.
FolderWatcherService::Clock::duration FolderWatcherService::maxHold() const {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(4 * debounceInterval_, 1.0)));
}

void FolderWatcherService::scheduleDiff(Session& session) {
  if (session.stopped) return;
  if (!session.pendingDebounce) session.burstStart = Clock::now();
  session.pendingDebounce = std::min(debounceDeadline(), session.burstStart + maxHold());
}

// The folder behind `descriptor` was deleted, moved away or unmounted. A watch
// whose own folder it was ends, or, unmounted, moves to the folder the mount
// covered when the path leads there; a watch that lost a subfolder diffs; a
// folder we waited in is looked for again.
void FolderWatcherService::folderGone(int descriptor, bool moved, bool unmounted) {
  // A moved folder keeps its kernel watch until we drop it; the kernel answers
  // with IN_IGNORED, which then finds nothing left to do.
  if (moved) inotify_rm_watch(inotifyFd_, descriptor);
  bool lookAgain = wayNames_.erase(descriptor) > 0;
  lookPending_ = lookPending_ || lookAgain;
  std::erase_if(wayFolders_, [&](const auto& entry) { return entry.second == descriptor; });
  auto users = descriptorUsers_.find(descriptor);
  if (users == descriptorUsers_.end()) {
    if (lookAgain) resyncBy(debounceDeadline());
    return;
  }
  const std::set<Session*> affected = std::move(users->second);
  descriptorUsers_.erase(users);
  for (Session* session : affected) {
    auto root = session->sources.find(session->rootURL.string());
    const bool ownFolder = root != session->sources.end() && root->second == descriptor;
    std::erase_if(session->sources, [&](const auto& entry) { return entry.second == descriptor; });
    if (ownFolder && unmounted && folderAt(session->rootURL.string())) {
      std::shared_ptr<Session> shared;
      {
        platform::MutexLock guard(lock_);
        auto it = sessions_.find(session->workflowID);
        if (it != sessions_.end() && it->second.get() == session) shared = it->second;
      }
      if (shared) relocate(shared);
      continue;
    }
    if (ownFolder) {
      loseWatch(session);
      lookAgain = true;
    } else {
      session->loseTrack();  // unmounted, say, with no word to the folder above
      scheduleDiff(*session);
    }
  }
  if (lookAgain) resyncBy(debounceDeadline());
}

// Takes the watch out of `sessions_` and drops its kernel watches; returns it,
// or nothing when it was no longer a watch of ours.
std::shared_ptr<FolderWatcherService::Session> FolderWatcherService::endWatch(Session* session) {
  std::shared_ptr<Session> ended;
  {
    platform::MutexLock guard(lock_);
    auto it = sessions_.find(session->workflowID);
    if (it == sessions_.end() || it->second.get() != session) return nullptr;
    it->second->stopped = true;
    ended = std::move(it->second);
    sessions_.erase(it);
  }
  tearDown(*ended);
  return ended;
}

// The watch's path leads to no folder any more: the watch ends, and the path is
// looked at again (followPaths, the mount table) so that a folder back there is
// watched without the host's help. The host hears once the path has settled:
// that it leads to no folder, or, should one be there again by then, that it
// leads to another (a script that renames the folder away and makes it again in
// a burst is one change to the host).
void FolderWatcherService::loseWatch(Session* session, int failure) {
  auto ended = endWatch(session);
  if (!ended) return;
  PathBefore before = std::move(*ended).lastListing();
  // A folder that is there but cannot be watched is told by the resync, as one.
  before.untold = before.untold || failure == ENOENT || failure == ENOTDIR;
  lost_.insert_or_assign(ended->workflowID, std::move(before));
  resyncBy(debounceDeadline());
}

// The watch's path leads to another folder than the one its kernel watch is on
// (a folder above renamed or made, a link re-pointed, a mount made or removed):
// the watch moves there. What that folder held before the path changed is no
// news; what came since is.
void FolderWatcherService::relocate(const std::shared_ptr<Session>& session) {
  if (session->stopped) return;
  tearDown(*session);
  PathBefore before = std::move(*session).lastListing();
  session->hasListing = false;
  session->lostListing = std::move(before.listing);
  session->lostSeenNs = before.seenNs;
  const int failure = attachMonitors(*session);
  if (failure != 0) {  // gone again, or out of watches: the resync starts afresh
    loseWatch(session.get(), failure);
    return;
  }
  processDirectoryDiff(session, /*monitorsFresh=*/true);
  // Told once the path has settled: a script that moves folders about in a
  // burst is one move to the host.
  session->movedUntold = true;
  resyncBy(debounceDeadline());
}

void FolderWatcherService::tellMoved(Session& session) {
  const bool byChangeTime = std::exchange(session.byChangeTimeUntold, false);
  if (!std::exchange(session.movedUntold, false)) return;
  // Where only change times told what came since, what the host hears says so.
  const std::string what =
      byChangeTime ? "files that came since the path changed are reported, and files that were in it before may be "
                     "reported too when they were changed since: only their change times tell them apart."
                   : "files that were in it before the path changed are not reported, files that came since are.";
  tellProblem(&session, {.file = session.rootURL,
                         .reason = "now leads to another folder",
                         .consequence = "The watch has moved to the folder the path leads to now; " + what,
                         .workflowID = session.workflowID});
}

void FolderWatcherService::tellProblem(const Session* session, const FlowProblem& problem) {
  withHandlers(session, [&](const EventHandler&, const ProblemHandler& handler) {
    callHostHandler("problem handler", problem.file.string() + " (" + problem.reason + ")",
                    [&] { reportProblem(handler, problem); });
  });
}

// Calls `call` with the handlers, unless what it reports on was stopped: the
// watch `session` ended, or stopAll or a paused sync came after the last sync.
// stopAll waits for a call in flight (callLock_), so none runs once it returned.
bool FolderWatcherService::withHandlers(const Session* session,
                                        const std::function<void(const EventHandler&, const ProblemHandler&)>& call) {
  platform::MutexLock calling(callLock_);
  EventHandler handler;
  ProblemHandler problemHandler;
  {
    platform::MutexLock guard(lock_);
    if ((session && session->stopped) || epoch_ != lastEpoch_) return false;
    handler = handler_;
    problemHandler = problemHandler_;
  }
  call(handler, problemHandler);
  return true;
}

// Watches the folders on the way to each wanted path (foldersOnTheWay) for a
// change of the names on it: a folder above renamed or removed, a link re-pointed,
// a missing folder made. A change there looks at every path again. A folder that
// cannot be watched is told to the workflows whose way it is on, once (not to a
// workflow already told that its own folder cannot be watched), and tried again.
void FolderWatcherService::followPaths(const std::vector<std::pair<platform::UUID, fs::path>>& paths,
                                       const std::set<platform::UUID>& toldUnwatched, bool final) {
  std::map<std::string, std::map<std::string, std::set<platform::UUID>>> wanted;  // folder → name → workflows
  std::map<std::string, std::vector<std::size_t>> usedBy;                         // folder → indexes in `paths`
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (const auto& [folder, names] : foldersOnTheWay(paths[i].second)) {
      for (const auto& name : names) wanted[folder][name].insert(paths[i].first);
      usedBy[folder].push_back(i);
    }
  }
  // Set afresh each time: a mount made since may show another folder at the same
  // path, and after lost events a watch may be gone; the kernel hands back the
  // descriptor a live watch on the same folder has.
  const std::map<std::string, int> before = std::exchange(wayFolders_, {});
  wayNames_.clear();
  std::map<platform::UUID, std::pair<fs::path, int>> failed;
  for (auto& [folder, names] : wanted) {
    const int wd = inotify_add_watch(inotifyFd_, folder.c_str(), kWayMask | IN_MASK_ADD);
    if (wd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {  // changed since it was looked at
        resyncBy(debounceDeadline());
        continue;
      }
      for (std::size_t i : usedBy[folder]) failed.try_emplace(paths[i].first, paths[i].second, error);
      continue;
    }
    wayFolders_[folder] = wd;
    WayFolder& way = wayNames_[wd];
    way.path = folder;
    for (auto& [name, ids] : names) way.names[name].merge(ids);
  }
  for (const auto& [folder, wd] : before) releaseDescriptor(wd);
  bool retry = false;
  for (const auto& [id, failure] : failed) {
    retry = retry || isOutOfWatches(failure.second);
    if (toldUnwatched.contains(id) || !wayTold_.insert(id).second) continue;
    tellProblem(
        nullptr,
        {.file = failure.first,
         .reason = "cannot be followed: " + watchFailure(failure.second),
         .consequence = "A folder made, renamed or removed on the way to it, or a link there re-pointed, is "
                        "noticed only when the way is looked at again" +
                        std::string(isOutOfWatches(failure.second) ? ", every second" : ", at the next sync") + ".",
         .workflowID = id});
  }
  // Told again should it fail again, once the way has settled: a look in the
  // middle of a change (a folder on the way not made yet) needs fewer watches.
  if (final) std::erase_if(wayTold_, [&](const platform::UUID& id) { return !failed.contains(id); });
  if (retry) resyncBy(Clock::now() + kRetryInterval);
}

// Removes the kernel watch once neither a watch nor a path uses it.
void FolderWatcherService::releaseDescriptor(int descriptor) {
  if (!descriptorUsers_.contains(descriptor) && !wayNames_.contains(descriptor)) {
    inotify_rm_watch(inotifyFd_, descriptor);
  }
}

void FolderWatcherService::resyncBy(Clock::time_point when) {
  if (!pendingResync_ || when < *pendingResync_) pendingResync_ = when;
}

// Forgets every wanted watch and the paths it followed, once the watches ended.
void FolderWatcherService::forgetWanted() {
  unwatched_.clear();
  lost_.clear();
  madeOnTheWay_.clear();
  anchoredPaths_.clear();
  lastWorkflows_.clear();
  wayTold_.clear();
  followPaths({}, {});
}

void FolderWatcherService::resync(bool final) {
  {
    platform::MutexLock guard(lock_);
    if (epoch_ != lastEpoch_) return;  // stopped since
  }
  // Only a sync that was not paused sets lastEpoch_, so the one replayed was not.
  syncOnWorker(lastWorkflows_, false, final);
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
  readInotify();  // a watch whose folder went meanwhile ends before it is diffed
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

// What one reconciliation gathers while it walks the workflows, for its end.
struct FolderWatcherService::SyncPass {
  std::uint64_t epoch = 0;  // epoch_ when the sync began: a stopAll since ends what it starts
  bool final = true;
  std::set<platform::UUID> wanted{};                         // the watches that stay or start
  std::set<platform::UUID> missing{};                        // wanted, but their path leads to no folder now
  std::vector<std::pair<platform::UUID, fs::path>> paths{};  // every wanted path, to be followed
  std::map<platform::UUID, std::shared_ptr<Session>> stillUnwatched{};
  std::vector<std::shared_ptr<Session>> toTell{};  // watches with problems to tell at the end
  std::vector<std::shared_ptr<Session>> toList{};  // new watches, listed at the end
  bool retry = false;                              // something is to be tried again in a second
};

// A watch a workflow asks for: an enabled folder-watch workflow whose path is
// not empty once expanded.
struct FolderWatcherService::WantedWatch {
  platform::UUID id{};
  fs::path root{};
  bool recursive = false;
  std::set<FolderWatchEvent> events{};
};

// The steps of a sync: a paused one ends every watch; otherwise each workflow's
// watch is kept, moved, started or ended in turn, the watches no workflow wants
// any more end, and then the new watches take their first listing, the host
// hears what was found, and the paths are followed.
void FolderWatcherService::syncOnWorker(std::vector<FlowWorkflow> workflows, bool isPaused, bool final) {
  SyncPass pass{.final = final};
  {
    platform::MutexLock guard(lock_);
    pass.epoch = epoch_;
  }
  if (isPaused) {
    endEveryWatch();
    return;
  }
  lastEpoch_ = pass.epoch;
  readInotify();         // a folder deleted since is a watch lost, not a path re-pointed
  lookPending_ = false;  // every path is looked at now
  for (const auto& workflow : workflows) {
    if (const auto want = wantedWatch(workflow)) syncWatch(*want, pass);
  }
  endUnwanted(pass);
  finishSync(pass);
  lastWorkflows_ = std::move(workflows);
  if (pass.retry) resyncBy(Clock::now() + kRetryInterval);
}

void FolderWatcherService::endEveryWatch() {
  std::vector<std::shared_ptr<Session>> taken;
  {
    platform::MutexLock guard(lock_);
    taken = takeAllSessions();
  }
  for (const auto& session : taken) tearDown(*session);
  forgetWanted();
}

std::optional<FolderWatcherService::WantedWatch> FolderWatcherService::wantedWatch(const FlowWorkflow& workflow) {
  const auto* trigger = workflow.trigger.as<FlowTrigger::FolderWatcher>();
  if (!workflow.isEnabled || !trigger) return std::nullopt;
  const std::string expanded = FlowTemplateEngine::expandTilde(trigger->path);
  if (expanded.empty()) return std::nullopt;
  auto root = anchoredRoot(workflow.id, expanded);
  if (!root) return std::nullopt;
  WantedWatch want{.id = workflow.id,
                   .root = std::move(*root),
                   .recursive = trigger->recursive,
                   .events = {trigger->events.begin(), trigger->events.end()}};
  if (want.events.empty()) want.events = {FolderWatchEvent::created};
  return want;
}

// A path named relative to the working folder is taken from the folder the
// process was in when the watch started, and stays there: reports carry
// absolute paths, and a later change of the working folder moves no watch.
// Nothing when there is no working folder to start from (it was deleted).
std::optional<fs::path> FolderWatcherService::anchoredRoot(const platform::UUID& workflowID,
                                                           const std::string& expanded) {
  if (expanded.front() == '/') return fs::path(standardizedText(expanded));
  if (auto anchor = anchoredPaths_.find(workflowID);
      anchor != anchoredPaths_.end() && anchor->second.first == expanded) {
    return anchor->second.second;
  }
  std::error_code error;
  const fs::path workingFolder = fs::current_path(error);
  if (error) return std::nullopt;
  fs::path root = standardizedText(workingFolder / expanded);
  anchoredPaths_.insert_or_assign(workflowID, std::pair(expanded, root));
  return root;
}

std::shared_ptr<FolderWatcherService::Session> FolderWatcherService::sessionFor(const platform::UUID& workflowID) {
  platform::MutexLock guard(lock_);
  auto it = sessions_.find(workflowID);
  return it != sessions_.end() ? it->second : nullptr;
}

void FolderWatcherService::syncWatch(const WantedWatch& want, SyncPass& pass) {
  pass.paths.emplace_back(want.id, want.root);
  std::shared_ptr<Session> existing = sessionFor(want.id);
  const std::int64_t seen = FolderListing::birthClockNow();
  const auto folder = folderAt(want.root.string());
  if (!folder) {
    pathLeadsNowhere(want, existing, seen, pass);
  } else if (existing && existing->watches(want.root, want.recursive, want.events)) {
    keepWatch(existing, *folder, seen, pass);
  } else {
    if (existing) tearDown(*existing);
    startWatch(want, existing, *folder, seen, pass);
  }
}

void FolderWatcherService::pathLeadsNowhere(const WantedWatch& want, const std::shared_ptr<Session>& existing,
                                            std::int64_t seen, SyncPass& pass) {
  // Of the folders heard being made, only the ones still on the way count:
  // a name made and removed over and over adds none.
  if (auto made = madeOnTheWay_.find(want.id); made != madeOnTheWay_.end()) {
    std::set<FolderIdentity> onTheWay;
    for (const auto& [way, names] : foldersOnTheWay(want.root)) {
      if (const auto identity = folderAt(way); identity && made->second.contains(*identity)) {
        onTheWay.insert(*identity);
      }
    }
    if (onTheWay.empty()) {
      madeOnTheWay_.erase(made);
    } else {
      made->second = std::move(onTheWay);
    }
  }
  if (!pass.final && existing && existing->watches(want.root, want.recursive, want.events)) {
    pass.wanted.insert(want.id);  // perhaps made again in a moment: the resync decides
    return;
  }
  pass.missing.insert(want.id);
  if (existing && existing->rootURL == want.root) loseWatch(existing.get());
  // Whatever folder comes there later came after this look.
  auto [lost, fresh] = lost_.try_emplace(want.id, PathBefore{.listing = FolderListing::nothingYet(), .seenNs = seen});
  if (pass.final && std::exchange(lost->second.untold, false)) {
    lost->second.byChangeTime = false;
    tellProblem(nullptr, {.file = want.root,
                          .reason = "no longer leads to a folder",
                          .consequence = "Changes there are not reported until a folder is back at this path; it "
                                         "is then watched again, and the files made there meanwhile are reported.",
                          .workflowID = want.id});
  }
}

// The watch asked for is the one running: it moves when its path leads to
// another folder now, else it carries on, and subfolders the watch limit kept
// out get another try.
void FolderWatcherService::keepWatch(const std::shared_ptr<Session>& existing, const FolderIdentity& folder,
                                     std::int64_t seen, SyncPass& pass) {
  pass.wanted.insert(existing->workflowID);
  if (existing->folder != folder) {
    relocate(existing);
    if (existing->stopped) pass.missing.insert(existing->workflowID);
    return;
  }
  existing->pathSeenNs = seen;                // the latest reading, should the clock have been set back
  madeOnTheWay_.erase(existing->workflowID);  // heard while the path led here all along
  if (pass.final) tellMoved(*existing);
  if (!existing->sourcesComplete) {
    attachMonitors(*existing);
    pass.toTell.push_back(existing);
    pass.retry = pass.retry || !existing->sourcesComplete;
  }
}

// The watch to set up: one that could not be set up before, starting from the
// listing it took then, so that the files made meanwhile are reported once it
// runs; else a new one, for which what arrives while it is being set up is
// news, as is what arrived since a watch of this path was lost.
std::shared_ptr<FolderWatcherService::Session> FolderWatcherService::watchToStart(const WantedWatch& want,
                                                                                  const FolderIdentity& folder) {
  if (auto it = unwatched_.find(want.id);
      it != unwatched_.end() && it->second->watches(want.root, want.recursive, want.events)) {
    return it->second;
  }
  auto session = std::make_shared<Session>();
  session->workflowID = want.id;
  session->rootURL = want.root;
  session->recursive = want.recursive;
  session->events = want.events;
  if (auto lost = lost_.extract(want.id)) {
    // The host still to hear that the path left the folder it knew hears
    // that it leads to another, unless this is that folder again.
    session->movedUntold = lost.mapped().untold && lost.mapped().listing.folder() != folder;
    session->byChangeTimeUntold = session->movedUntold && lost.mapped().byChangeTime;
    session->lostListing = std::move(lost.mapped().listing);
    session->lostSeenNs = lost.mapped().seenNs;
  } else {
    session->lostListing = FolderListing::nothingYet();
  }
  return session;
}

void FolderWatcherService::startWatch(const WantedWatch& want, const std::shared_ptr<Session>& existing,
                                      const FolderIdentity& folder, std::int64_t seen, SyncPass& pass) {
  std::shared_ptr<Session> session = watchToStart(want, folder);
  const int failure = attachMonitors(*session);
  if (failure == ENOENT || failure == ENOTDIR) {  // gone since it was looked at
    pass.missing.insert(want.id);
    lost_.try_emplace(want.id, std::move(*session).lastListing());
    return;
  }
  pass.toTell.push_back(session);
  if (failure != 0) {
    leaveUnwatched(session, failure, seen, pass);
    return;
  }
  const bool resumed = session->told.erase(Shortfall::unwatchable) > 0;
  platform::MutexLock guard(lock_);
  if (epoch_ != pass.epoch) {  // stopAll ran meanwhile: this watch must not start
    session->stopped = true;
    guard.unlock();
    tearDown(*session);
    return;
  }
  if (existing) existing->stopped = true;
  sessions_[want.id] = session;
  pass.wanted.insert(want.id);
  if (resumed) {
    scheduleDiff(*session);
  } else {
    pass.toList.push_back(session);
  }
}

// The folder is there but cannot be watched: told, and tried again. What
// arrived since a watch of the path was lost is news now; the watch starts
// from this listing once it can be set.
void FolderWatcherService::leaveUnwatched(const std::shared_ptr<Session>& session, int failure, std::int64_t seen,
                                          SyncPass& pass) {
  tearDown(*session);
  const bool retried = isOutOfWatches(failure);
  pass.retry = pass.retry || retried;
  session->tell(Shortfall::unwatchable, "cannot be watched: " + watchFailure(failure),
                std::string("Changes in it are not reported; setting up the watch is tried again ") +
                    (retried ? "every second." : "at the next sync."));
  pass.stillUnwatched[session->workflowID] = session;
  if (session->hasListing) return;
  FolderListing listing = FolderListing::take(session->rootURL.string(), session->recursive);
  if (!listing.succeeded()) return;
  session->pathSeenNs = seen;
  const bool made = madeOnTheWay(*session);
  report(*session, session->adopt(std::move(listing), made));
}

// Ends the watches no workflow of the sync wants, and forgets what was kept for
// them.
void FolderWatcherService::endUnwanted(SyncPass& pass) {
  std::vector<std::shared_ptr<Session>> unwanted;
  {
    platform::MutexLock guard(lock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (pass.wanted.contains(it->first)) {
        ++it;
        continue;
      }
      it->second->stopped = true;
      unwanted.push_back(std::move(it->second));
      it = sessions_.erase(it);
    }
  }
  for (const auto& session : unwanted) tearDown(*session);
  std::erase_if(lost_, [&](const auto& entry) { return !pass.missing.contains(entry.first); });
  std::erase_if(madeOnTheWay_, [&](const auto& entry) {
    return !pass.wanted.contains(entry.first) && !pass.missing.contains(entry.first);
  });
  std::erase_if(anchoredPaths_, [&](const auto& anchor) {
    return std::none_of(pass.paths.begin(), pass.paths.end(),
                        [&](const auto& path) { return path.first == anchor.first; });
  });
  unwatched_ = std::move(pass.stillUnwatched);
}

void FolderWatcherService::finishSync(SyncPass& pass) {
  // A new watch's first listing is taken now that its kernel watch is set: a
  // file made from here on is either in it or reported by the diff it sets off.
  for (const auto& session : pass.toList) processDirectoryDiff(session, /*monitorsFresh=*/true);
  for (const auto& session : pass.toTell) {
    pass.retry = pass.retry || !session->sourcesComplete;
    tellHost(*session);
    if (pass.final && !unwatched_.contains(session->workflowID)) tellMoved(*session);
  }
  std::set<platform::UUID> toldUnwatched;
  for (const auto& [id, session] : unwatched_) toldUnwatched.insert(id);
  followPaths(pass.paths, toldUnwatched, pass.final);
}

// Gives the watch a source on its folder and, when it is recursive, on up to
// maxSubfolderWatches subfolders. Returns the error that keeps the folder itself
// from being watched, 0 when it is watched. Subfolders past the limit, or left
// without a source for want of watches, are told to the host (once).
int FolderWatcherService::attachMonitors(Session& session) {
  const std::string root = session.rootURL.string();
  if (!session.sources.contains(root)) {
    const auto [wd, folder] = watchFolder(inotifyFd_, root);
    if (wd < 0) return -wd;
    session.sources[root] = wd;
    session.folder = folder;
    descriptorUsers_[wd].insert(&session);
    session.listAll = true;  // what happened before is unknown
  }
  std::vector<std::string> directories{root};
  std::string firstUnwatched;
  if (session.recursive) {
    auto subfolders = FolderListing::subfolders(root, maxSubfolderWatches + 1);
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
    session.renewedFolders.insert(directory);  // unwatched until now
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
                     "; watching them is tried again every second.");
  }
  return 0;
}

void FolderWatcherService::tellHost(Session& session) {
  if (session.untold.empty()) return;
  const std::vector<FlowProblem> problems = std::exchange(session.untold, {});
  for (const auto& problem : problems) tellProblem(&session, problem);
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

void FolderWatcherService::processDirectoryDiff(const std::shared_ptr<Session>& session, bool monitorsFresh) {
  if (session->stopped) return;
  if (session->recursive && !monitorsFresh &&
      (session->listAll || session->subfoldersChanged || !session->sourcesComplete)) {
    attachMonitors(*session);
  }
  const std::int64_t seen = FolderListing::birthClockNow();  // the listing opens the folder by its path
  FolderListing listing = session->nextListing();
  if (!listing.succeeded()) {
    if (listing.error() == ENOENT || listing.error() == ENOTDIR) {
      loseWatch(session.get());
      return;
    }
    // Taken for an empty folder, a listing that failed for a moment would bring
    // every file back as new once it works again.
    session->tell(Shortfall::unlistable, "cannot be listed: " + std::string(std::strerror(listing.error())),
                  "Nothing is reported from it until a listing works again; the last one is kept, and listing is "
                  "tried again every second.");
    session->pendingDebounce = Clock::now() + std::chrono::seconds(1);
    session->burstStart = *session->pendingDebounce;
    tellHost(*session);
    return;
  }
  if (listing.folder() != session->folder) {
    if (monitorsFresh) {  // re-pointed again while the watch was being set: look once more soon
      scheduleDiff(*session);
    } else {
      relocate(session);
    }
    return;
  }
  session->pathSeenNs = seen;
  const bool takenUp = !session->hasListing && session->lostListing;
  report(*session, session->adopt(std::move(listing), takenUp && madeOnTheWay(*session)));
}

// Hands the host the changes the watch subscribes to, leaving out files in their
// cooldown (and marking the ones reported).
void FolderWatcherService::report(Session& session, const std::vector<FolderChange>& changes) {
  const auto now = Clock::now();
  const auto cooldown = std::chrono::duration<double>(cooldownSeconds_);
  std::erase_if(session.recentTriggerTimestamps, [&](const auto& mark) { return now - mark.second >= cooldown; });

  std::vector<FolderWatchNotification> notifications;
  for (const auto& change : changes) {
    if (session.recentTriggerTimestamps.contains(change.path)) continue;
    // A rename is reported, as a rename, to a watch of new files too.
    const bool wanted = session.events.contains(change.event) || (change.event == FolderWatchEvent::renamed &&
                                                                  session.events.contains(FolderWatchEvent::created));
    if (!wanted) continue;
    session.recentTriggerTimestamps[change.path] = now;
    notifications.push_back(
        {.workflowID = session.workflowID, .fileURL = fs::path(change.path), .event = change.event});
  }

  // One call at a time, so that stopAll (or a sync that ends the watch) stops
  // the rest of the list.
  for (const auto& notification : notifications) {
    bool delivered = false;
    const bool running = withHandlers(&session, [&](const EventHandler& handler, const ProblemHandler&) {
      if (!handler) return;
      callHostHandler("event handler",
                      std::string(platform::rawValue(notification.event)) + " " + notification.fileURL.string(),
                      [&] { handler(notification); });
      delivered = true;
    });
    if (!running || !delivered) break;
  }
  tellHost(session);
}

// ---- listing ------------------------------------------------------------------

std::vector<fs::path> FolderWatcherService::enumerateFiles(const fs::path& folder, bool recursive, std::int64_t limit) {
  return FolderListing::files(standardizedText(folder), recursive, limit);
}

std::map<std::string, FileEntrySnapshot> FolderWatcherService::captureSnapshot(const fs::path& root, bool recursive) {
  std::map<std::string, FileEntrySnapshot> snapshot;
  const FolderListing listing = FolderListing::take(standardizedText(root), recursive);
  for (const auto& entry : listing.followed()) snapshot.emplace(entry.path, entry);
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
  for (const auto& file : enumerateFiles(standardizedText(expanded), trigger->recursive, maxFiles)) {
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
