// Watches the folders of enabled folder-watch workflows and reports settled
// changes (created, modified, renamed files) to one handler the host installs.
// Each watch keeps inotify watches on the folder its path leads to (and, when
// recursive, up to 127 subfolders) and on the folders on the way there, folds a
// burst of events into one diff after the debounce (a folder that never goes
// quiet is diffed at least every few debounce periods), and reports what its
// listing (FolderListing) finds new against the last good one; a file is
// silenced for the cooldown after it was reported. Everything that touches a
// watch's state runs on one serial worker thread (epoll over inotify, the mount
// table, a timerfd for the debounce and an eventfd for posted work); the
// handlers are called there, with none of the service's data locked; what a
// handler throws is written to the app's runtime log (TarnAppLogger, category
// "folderWatcher") and the watch goes on.
// sync, markRecentlyProcessed, stopAll and the readers may be called from any
// thread. Once stopAll has returned no handler runs until the next sync: a call
// in flight has ended (stopAll waits for it, so it must not be called from a
// thread that a handler waits for), and a sync posted before it starts nothing.
// A path named relative to the working folder is made absolute once, when its
// watch starts: reports carry absolute paths, and the process changing its
// working folder later moves no watch.
// A watch stays on the folder its path leads to: each diff, each sync, each
// change of the mount table and each change of a name on the way (a folder above
// renamed, removed or made, a link re-pointed, heard at once) check it, and when
// the path leads to another folder the watch moves there and the host is told
// once the path has settled. When the path leads to no folder any more the watch
// ends, the host is told, and the watch is taken up again by itself once a
// folder is back. A folder taken up so reports what came after the path was last
// seen leading to the folder before: every file in it when the folder itself
// was made since; else the files born since and, as their change times and
// their folder's tell, the files moved in since (which keep their old births).
// Where the file system keeps no birth times, every file changed since counts
// (one only written or with its attributes set, too). Where only change times
// told, the host hears that old files changed since may be among the reported.
// A listing that fails keeps the last good one, is told, and is tried again.
// After the kernel's event queue overflows, every kernel watch that is gone is
// set again and every watch is diffed. A folder that cannot be watched (the
// user's inotify watch limit reached) is told to the problem handler once and
// counts as not watched; it is tried again every second, and then reports what
// was made meanwhile. A watch cut short by its limits (2000 files followed, 127
// subfolders, the watch limit, on its folder or on the way to it) is told there
// once, naming where. The host decides whether to run a workflow; this service
// never does. It also offers the static folder preview used by the host.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "ZivuZoveCore/Models/FlowCondition.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"
#include "ZivuZoveCore/Models/FlowTrigger.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowProblem.hpp"
#include "ZivuZoveCore/Services/FolderListing.hpp"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zivuzove {

struct FolderWatchNotification {
  platform::UUID workflowID{};
  std::filesystem::path fileURL{};
  FolderWatchEvent event = FolderWatchEvent::created;

  bool operator==(const FolderWatchNotification&) const = default;
};

// One row of a folder preview: a file's metadata and how the workflow's conditions
// judged it. Identified by the file's path.
struct FlowFolderFilePreview {
  FlowFileMetadata metadata{};
  FlowConditionEvaluationResult evaluation{};

  const std::string& id() const { return metadata.path; }

  bool operator==(const FlowFolderFilePreview&) const = default;
};

class FolderWatcherService {
 public:
  using EventHandler = std::function<void(const FolderWatchNotification&)>;
  using ProblemHandler = FlowProblemHandler;

  static const std::set<std::string>& ignoredExtensions();
  static constexpr std::size_t snapshotLimit = FolderListing::followedLimit;
  static constexpr std::size_t maxSubfolderWatches = 127;

  // Floors: 0.05 seconds of debounce, 0.5 seconds of cooldown.
  FolderWatcherService(double debounceInterval, double cooldownSeconds);
  ~FolderWatcherService();  // tears every watch down and joins the worker
  FolderWatcherService(const FolderWatcherService&) = delete;
  FolderWatcherService& operator=(const FolderWatcherService&) = delete;

  double debounceInterval() const { return debounceInterval_; }
  double cooldownSeconds() const { return cooldownSeconds_; }

  void setEventHandler(EventHandler handler);
  // Replaces the default report of a watch's problems (a warning on standard
  // error); called on the worker, each problem once, with the workflow's id.
  void setProblemHandler(ProblemHandler handler);
  // Returns at once; the watches are reconciled on the worker.
  void sync(std::vector<FlowWorkflow> workflows, bool isPaused);
  // The host's own change to `path` (as notifications carry it) stays silent.
  void markRecentlyProcessed(std::string path, platform::UUID workflowID);
  void stopAll();
  std::size_t activeWatcherCount() const;
  bool isWatching(const platform::UUID& workflowID) const;

  // Runs `task` on the worker after everything posted before it; for tests and
  // hosts that need to wait for a sync to take effect.
  void post(std::function<void()> task);

  // Lists files as the watcher does: regular files and links to them, hidden
  // names and partial downloads left out, folders left out (their files are
  // listed when recursive); stops at `limit` entries or more, tested after each
  // addition.
  static std::vector<std::filesystem::path> enumerateFiles(const std::filesystem::path& folder, bool recursive,
                                                           std::int64_t limit);
  // The first snapshotLimit files of the listing, inspected.
  static std::map<std::string, FileEntrySnapshot> captureSnapshot(const std::filesystem::path& root, bool recursive);

  // Which files in a folder-watch workflow's folder its conditions accept, the
  // accepted first and the newest first within each group. Empty on any failure.
  static std::vector<FlowFolderFilePreview> scanFolder(const FlowWorkflow& workflow, std::int64_t maxFiles,
                                                       platform::Date now);

 private:
  struct Session;
  using Clock = std::chrono::steady_clock;

  // What stands for the folder a path led to before it led to none or to
  // another: its last listing (or an empty one); when the path was last seen
  // leading there, or to no folder, by the clock that stamps births (0: never;
  // a new watch's); whether the host is still to hear that the path no longer
  // leads there (told once the path has settled); and whether files were
  // reported on their change time alone since the host last heard of a move.
  struct PathBefore {
    FolderListing listing{};
    std::int64_t seenNs = 0;
    bool untold = false;
    bool byChangeTime = false;
  };

  void run(std::stop_token stop);
  void drainTasks();
  void readInotify();
  // Reads what the kernel has queued into readAhead_, for readInotify to handle
  // next, noting the folders made on the way to a watched path as it goes.
  void readAhead();
  void noteMadeFolders(const char* events, std::size_t length);
  void handleEvents(const char* events, std::size_t length, bool& overflowed);
  // Whether the folder `session` is on, or one on the way to it, was heard being
  // made since its path last led to the folder before; forgets what was heard.
  bool madeOnTheWay(const Session& session);
  void fireDueDiffs();
  void rearmTimer();
  struct SyncPass;
  struct WantedWatch;
  // With `final` unset (a change on the way just heard), a watch whose path leads
  // to no folder for the moment is kept: the resync after the debounce decides.
  void syncOnWorker(std::vector<FlowWorkflow> workflows, bool isPaused, bool final = true);
  // The steps of a sync, in the order it takes them.
  void endEveryWatch();
  std::optional<WantedWatch> wantedWatch(const FlowWorkflow& workflow);
  std::optional<std::filesystem::path> anchoredRoot(const platform::UUID& workflowID, const std::string& expanded);
  std::shared_ptr<Session> sessionFor(const platform::UUID& workflowID);
  void syncWatch(const WantedWatch& want, SyncPass& pass);
  void pathLeadsNowhere(const WantedWatch& want, const std::shared_ptr<Session>& existing, std::int64_t seen,
                        SyncPass& pass);
  void keepWatch(const std::shared_ptr<Session>& existing, const FolderIdentity& folder, std::int64_t seen,
                 SyncPass& pass);
  std::shared_ptr<Session> watchToStart(const WantedWatch& want, const FolderIdentity& folder);
  void startWatch(const WantedWatch& want, const std::shared_ptr<Session>& existing, const FolderIdentity& folder,
                  std::int64_t seen, SyncPass& pass);
  void leaveUnwatched(const std::shared_ptr<Session>& session, int failure, std::int64_t seen, SyncPass& pass);
  void endUnwanted(SyncPass& pass);
  void finishSync(SyncPass& pass);
  void resync(bool final = true);
  void resyncBy(Clock::time_point when);
  void recheckWatches();
  void folderGone(int descriptor, bool moved, bool unmounted = false);
  std::shared_ptr<Session> endWatch(Session* session);
  // Ends the watch whose folder could not be watched again for `failure`; the
  // host hears that the path leads to no folder when that is why, once the path
  // has settled and if it still leads to none.
  void loseWatch(Session* session, int failure = ENOENT);
  void relocate(const std::shared_ptr<Session>& session);
  // Tells the host that the watch has moved to another folder, once the path
  // has settled (the resync after the debounce, or a sync), if it has not heard.
  void tellMoved(Session& session);
  void followPaths(const std::vector<std::pair<platform::UUID, std::filesystem::path>>& paths,
                   const std::set<platform::UUID>& toldUnwatched, bool final = true);
  void forgetWanted();
  void releaseDescriptor(int descriptor);
  void forgetUser(int descriptor, Session& session);
  Clock::time_point debounceDeadline() const;
  int attachMonitors(Session& session);
  void tellHost(Session& session);
  void tearDown(Session& session);
  // Tells `problem` unless the watch `session` (or, with none, the service) was stopped.
  void tellProblem(const Session* session, const FlowProblem& problem);
  bool withHandlers(const Session* session,
                    const std::function<void(const EventHandler&, const ProblemHandler&)>& call);
  void scheduleDiff(Session& session);
  Clock::duration maxHold() const;
  // Lists the watch's folder and reports what is news; `monitorsFresh` when its
  // kernel watches were set just now.
  void processDirectoryDiff(const std::shared_ptr<Session>& session, bool monitorsFresh = false);
  void report(Session& session, const std::vector<FolderChange>& changes);
  // Ends every watch (marks it stopped, counts an epoch) and hands it over for
  // its kernel watches to be removed on the worker.
  std::vector<std::shared_ptr<Session>> takeAllSessions() REQUIRES(lock_);
  void wakeWorker();

  const double debounceInterval_;
  const double cooldownSeconds_;
  int inotifyFd_ = -1;
  int epollFd_ = -1;
  int timerFd_ = -1;
  int wakeFd_ = -1;
  int mountsFd_ = -1;  // the mount table, readable for its changes; -1 where there is none

  // Held while a handler runs, taken before lock_: stopAll waits on it for the
  // call in flight.
  platform::Mutex callLock_;
  // Guards the sessions, the handlers and the worker's task queue.
  mutable platform::Mutex lock_;
  std::map<platform::UUID, std::shared_ptr<Session>> sessions_ GUARDED_BY(lock_);
  EventHandler handler_ GUARDED_BY(lock_);
  ProblemHandler problemHandler_ GUARDED_BY(lock_);
  std::deque<std::function<void()>> tasks_ GUARDED_BY(lock_);
  // Counts the calls that end every watch (stopAll, a paused sync): a sync begun
  // before one starts no watch, and a resync after one has nothing to replay.
  std::uint64_t epoch_ GUARDED_BY(lock_) = 0;
  // Counts the calls of stopAll: a sync posted before one does nothing.
  std::uint64_t stops_ GUARDED_BY(lock_) = 0;

  // Worker only: each inotify watch descriptor with the watches that use it (two
  // workflows on one folder share the kernel's descriptor).
  std::map<int, std::set<Session*>> descriptorUsers_;
  // Worker only: wanted watches whose folder could not be watched at the last
  // sync, each with the listing it took, for the next sync to start from.
  std::map<platform::UUID, std::shared_ptr<Session>> unwatched_;
  // Worker only: wanted watches whose path leads to no folder, each with the
  // last listing of the watch that was lost (or an empty one from when the
  // folder was first missed) and when its path was last seen leading there:
  // what came after that is news once a folder is back.
  std::map<platform::UUID, PathBefore> lost_;
  std::vector<std::shared_ptr<Session>> retired_;  // torn down off the worker; released on it
  // Worker only: the folders on the way to the wanted paths, each with its kernel
  // watch descriptor, and for each descriptor its folder and the names on the
  // way in it, each with the workflows whose way it is; the folders on the way
  // heard being made, by workflow, until its watch takes up the folder its path
  // leads to; the workflows told that a folder on their way cannot be watched;
  // and the last sync's list, replayed when a name on the way changes.
  struct WayFolder {
    std::string path;
    std::map<std::string, std::set<platform::UUID>> names;
  };
  std::map<std::string, int> wayFolders_;
  std::map<int, WayFolder> wayNames_;
  std::map<platform::UUID, std::set<FolderIdentity>> madeOnTheWay_;
  std::set<platform::UUID> wayTold_;
  std::vector<FlowWorkflow> lastWorkflows_;
  // Worker only: for each wanted path named relative to the working folder, that
  // name and the absolute path it was taken for when its watch started.
  std::map<platform::UUID, std::pair<std::string, std::filesystem::path>> anchoredPaths_;
  // Worker only, read under lock_ beside epoch_: the epoch of the last sync that
  // was not paused; the handlers are called only while it is current.
  std::uint64_t lastEpoch_ = 0;
  // Worker only: when every path is looked at again (after the debounce); that a
  // name on the way changed, so the paths are looked at once the events read so
  // far are handled; and the events read while a folder was taken up, not yet
  // handled (at most 1 MiB: the rest waits in the kernel's queue).
  std::optional<Clock::time_point> pendingResync_;
  bool lookPending_ = false;
  std::vector<char> readAhead_;

  std::jthread worker_;
};

}  // namespace zivuzove
