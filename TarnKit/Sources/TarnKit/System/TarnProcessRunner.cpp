#include "TarnKit/System/TarnProcessRunner.hpp"

#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Runtime/ProcessStatus.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

extern char** environ;

namespace tarnkit {
namespace {

using Clock = std::chrono::steady_clock;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

struct Pipe {
  FileDescriptor read, write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno(errno, "pipe");
    read.reset(fds[0]);
    write.reset(fds[1]);
  }
};

// The runner's environment with the given pairs laid over it, inherited order kept.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  std::map<std::string, bool> used;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string name(entry.substr(0, eq));
    auto it = extra.find(name);
    if (it == extra.end()) {
      out.emplace_back(entry);
    } else if (!used[name]) {
      out.push_back(name + "=" + it->second);
      used[name] = true;
    }
  }
  for (const auto& [name, value] : extra)
    if (!used[name]) out.push_back(name + "=" + value);
  return out;
}

// Keeps what the caller asked for of one stream: everything, or the newest bytes.
void appendTrimmed(std::string& buffer, const char* data, std::size_t size, bool keepAll) {
  buffer.append(data, size);
  if (!keepAll && buffer.size() > TarnProcessRunner::tailLimit)
    buffer.erase(0, buffer.size() - TarnProcessRunner::tailLimit);
}

// Why the child could not change into `folder`, or 0 when it could.
int unusableFolderError(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), X_OK) != 0) return errno;
  return 0;
}

// Starts the child in a process group of its own, so a cancel reaches everything
// it started; signal dispositions and mask are reset so that a caller which
// ignores SIGPIPE or blocks signals does not pass that on.
pid_t spawnChild(const TarnProcessRunOptions& options, const std::string& executable, int stdoutWrite,
                 int stderrWrite) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* b;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(b);
    }
  } cleanup{&actions, &attributes};

  std::string workingDirectory;
  if (options.workingDirectory) {
    workingDirectory = options.workingDirectory->string();
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutWrite, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrWrite, STDERR_FILENO);

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> environmentStorage;
  std::vector<char*> envp;
  char** environment = environ;
  if (options.environment) {
    environmentStorage = mergedEnvironment(*options.environment);
    for (auto& e : environmentStorage) envp.push_back(e.data());
    envp.push_back(nullptr);
    environment = envp.data();
  }

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environment);
  if (rc != 0) {
    // The child's change of folder fails with the same codes as a missing
    // program; name the folder when it is the one at fault.
    if (int folderError = unusableFolderError(workingDirectory); !workingDirectory.empty() && folderError != 0)
      throwErrno(folderError, "Could not enter the working folder " + workingDirectory);
    throwErrno(rc, "Could not launch " + executable);
  }
  return pid;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool hasExited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// Whether any process of the group is still running. Orphaned members that have
// exited stay zombies until init reaps them, and kill(-group, 0) still finds
// those, so the process table is read instead.
bool groupHasLiveMembers(pid_t group) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto status = platform::readProcessStatus(static_cast<pid_t>(std::stol(name)));
    if (status && status->group == group && !status->ended()) return true;
  }
  return false;
}

// SIGKILL lands at once but members still take a moment to leave the process
// table; wait for that, within bounds, so that the run returns with nothing left.
void awaitGroupEnd(pid_t group, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (groupHasLiveMembers(group) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::int32_t terminationStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return status;
}

// Turns a stop request into SIGTERM for the child's process group and a write to
// the runner's wake-up descriptor, from whichever thread requests the stop. The
// group is remembered only while the child is unreaped, so a stale (possibly
// reused) id is never signalled. A token already stopped acts at construction.
class GroupStopper {
 public:
  GroupStopper(std::stop_token token, pid_t group, int wakeFd)
      : group_(group), wakeFd_(wakeFd), callback_(std::move(token), Stop{this}) {}

  void detach() {
    platform::MutexLock guard(lock_);
    group_ = 0;
    wakeFd_ = -1;
  }

 private:
  struct Stop {
    GroupStopper* owner;
    void operator()() const { owner->stop(); }
  };

  void stop() {
    platform::MutexLock guard(lock_);
    if (group_ > 0) ::kill(-group_, SIGTERM);
    if (wakeFd_ >= 0) {
      std::uint64_t one = 1;
      // An eventfd only refuses a write when its counter is full, which still
      // leaves it readable: the runner wakes either way.
      [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
  }

  // Guards the group and the wake descriptor between the stop callback and the
  // runner that clears them.
  platform::Mutex lock_;
  pid_t group_ GUARDED_BY(lock_);
  int wakeFd_ GUARDED_BY(lock_);
  std::stop_callback<Stop> callback_;  // last: it may call stop() as it is built
};

// One run: the child, its pipes, and the wait that drains both streams until the
// child is reaped and the pipes are closed (or, after a cancel, the grace is over).
class Run {
 public:
  Run(const TarnProcessRunOptions& options) : options_(options) {}

  ~Run() {
    // Only reached with a live child when something threw mid-run (a throwing
    // output callback, no memory): never leave a running or unreaped child behind.
    if (childAlive_) {
      detach();
      ::kill(-pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      awaitGroupEnd(pid_, TarnProcessRunner::cancellationGrace);
    }
  }

  TarnProcessResult start() {
    const std::string executable = std::filesystem::absolute(options_.executable).string();
    Pipe out, err;
    if (options_.stopToken.stop_possible()) {
      wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
      if (!wake_.isOpen()) throwErrno(errno, "eventfd");
    }
    pid_ = spawnChild(options_, executable, out.write.get(), err.write.get());
    childAlive_ = true;
    out.write.reset();
    err.write.reset();
    stdout_.reset(out.read.release());
    stderr_.reset(err.read.release());
    pidfd_.reset(openPidfd(pid_));
    if (options_.stopToken.stop_possible()) stopper_.emplace(options_.stopToken, pid_, wake_.get());

    drain();

    if (options_.stopToken.stop_requested()) throw TarnProcessError::cancelled();
    if (stdoutCut_) out_.resize(platform::text::droppingCutCharacter(out_).size());
    return TarnProcessResult{terminationStatus(status_), std::move(out_), std::move(err_)};
  }

 private:
  void drain() {
    while (stdout_.isOpen() || stderr_.isOpen() || childAlive_ || groupOutlivesCancel()) {
      if (cancelledAt_ && !childAlive_ && Clock::now() >= *cancelledAt_ + TarnProcessRunner::cancellationGrace)
        break;  // a straggler outside the group may hold the pipes open forever
      if (leftBehind() && Clock::now() >= exitedAt_ + TarnProcessRunner::exitGrace)
        break;  // something it left running writes on and on

      std::vector<pollfd> fds;
      if (stdout_.isOpen()) fds.push_back({stdout_.get(), POLLIN, 0});
      if (stderr_.isOpen()) fds.push_back({stderr_.get(), POLLIN, 0});
      if (childAlive_ && pidfd_.isOpen()) fds.push_back({pidfd_.get(), POLLIN, 0});
      if (wake_.isOpen() && !cancelledAt_) fds.push_back({wake_.get(), POLLIN, 0});

      int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
      if (ready < 0 && errno != EINTR) throwErrno(errno, "poll");
      if (ready == 0 && leftBehind()) break;  // all it wrote is read; what it started is not waited for

      for (const auto& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == stdout_.get()) readChunk(stdout_, out_, true);
        else if (p.fd == stderr_.get()) readChunk(stderr_, err_, false);
      }
      if (childAlive_ && hasExited(pid_)) reap();
      noteExpiry();
      noteCancellation();
    }
    stdout_.reset();
    stderr_.reset();
    if (killed_) awaitGroupEnd(pid_, TarnProcessRunner::cancellationGrace);
  }

  // A cancelled child's group is given the whole grace and then killed, also when
  // its leader has already gone: members that ignored SIGTERM must not linger.
  bool groupOutlivesCancel() {
    if (!cancelledAt_ || killed_) return false;
    return ::kill(-pid_, 0) == 0 && groupHasLiveMembers(pid_);
  }

  // The child has exited on its own and something it started keeps a pipe open.
  // Its own output is in the pipes by now: the pipes are read while they hold
  // data (within exitGrace), and no longer waited on.
  bool leftBehind() const { return !childAlive_ && !cancelledAt_ && (stdout_.isOpen() || stderr_.isOpen()); }

  int pollTimeoutMs() const {
    if (leftBehind()) return 0;
    int timeout = -1;
    if (childAlive_ && !pidfd_.isOpen()) timeout = 10;  // no pidfd: look for the exit now and then
    if (expiryPending()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*options_.expiresAt - Clock::now()).count();
      int expiryTimeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, INT32_MAX));
      timeout = timeout < 0 ? expiryTimeout : std::min(timeout, expiryTimeout);
    }
    if (cancelledAt_ && !killed_) {
      // Wake when the grace runs out, and look now and then for a group whose
      // members no longer hold the pipes.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*cancelledAt_ + TarnProcessRunner::cancellationGrace -
                                                               Clock::now())
                      .count();
      int graceTimeout = static_cast<int>(std::max<std::int64_t>(left, 0));
      if (!childAlive_ && !stdout_.isOpen() && !stderr_.isOpen()) graceTimeout = std::min(graceTimeout, 20);
      timeout = timeout < 0 ? graceTimeout : std::min(timeout, graceTimeout);
    }
    return timeout;
  }

  bool expiryPending() const { return options_.expiresAt && options_.onExpiry && !expired_ && !cancelledAt_; }

  void noteExpiry() {
    if (expiryPending() && Clock::now() >= *options_.expiresAt) {
      expired_ = true;
      options_.onExpiry();
    }
  }

  void noteCancellation() {
    if (!cancelledAt_ && options_.stopToken.stop_requested()) cancelledAt_ = Clock::now();
    if (cancelledAt_ && !killed_ && Clock::now() >= *cancelledAt_ + TarnProcessRunner::cancellationGrace) {
      ::kill(-pid_, SIGKILL);
      killed_ = true;
    }
  }

  void readChunk(FileDescriptor& fd, std::string& buffer, bool isStdout) {
    char chunk[65536];
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      fd.reset();
      return;
    }
    if (n == 0) {
      fd.reset();
      return;
    }
    const bool keepAll = isStdout && options_.captureFullStdout;
    std::size_t kept = static_cast<std::size_t>(n);
    if (keepAll && options_.maxStdoutBytes > 0) {
      kept = std::min(kept, options_.maxStdoutBytes - std::min(options_.maxStdoutBytes, buffer.size()));
      stdoutCut_ = stdoutCut_ || kept < static_cast<std::size_t>(n);
    }
    appendTrimmed(buffer, chunk, kept, keepAll);
    // Standard error that arrives after the child's exit is kept but not reported,
    // as callers have always seen it.
    if (options_.onOutput && (isStdout || childAlive_)) {
      std::string_view text(chunk, static_cast<std::size_t>(n));
      if (platform::text::isValidUTF8(text)) options_.onOutput(text);
    }
  }

  void reap() {
    detach();  // before reaping, so that a cancel never signals a reused id
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    childAlive_ = false;
    exitedAt_ = Clock::now();
    pidfd_.reset();
  }

  void detach() {
    if (stopper_) stopper_->detach();
  }

  const TarnProcessRunOptions& options_;
  pid_t pid_ = 0;
  bool childAlive_ = false;
  int status_ = 0;
  FileDescriptor stdout_, stderr_, pidfd_, wake_;
  std::optional<GroupStopper> stopper_;  // after wake_: it writes there until destroyed
  std::string out_, err_;
  bool stdoutCut_ = false;  // standard output went on past maxStdoutBytes
  Clock::time_point exitedAt_{};
  std::optional<Clock::time_point> cancelledAt_;
  bool expired_ = false;
  bool killed_ = false;
};

}  // namespace

TarnProcessResult TarnProcessRunner::run(const TarnProcessRunOptions& options) {
  // A limit that passed before the start ends the run as a timer of the caller's would have.
  if (options.expiresAt && options.onExpiry && Clock::now() >= *options.expiresAt) options.onExpiry();
  if (options.stopToken.stop_requested()) throw TarnProcessError::cancelled();
  Run run(options);
  return run.start();
}

}  // namespace tarnkit
