// Test helpers: a temporary folder removed at the end, and environment variables
// set for the life of an object and restored afterwards.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  // One for Unix sockets: a socket's path must fit in its address (107 bytes),
  // so it is made in the temporary folder where a name of up to 16 bytes in it
  // fits there, else in /tmp, and a long TMPDIR leaves a test its sockets.
  static TempDir forSockets();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  explicit TempDir(const std::filesystem::path& parent);

  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Makes `folder` the process's current folder until destroyed, then returns to
// the one before.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

// Paths a test expects nothing to be made at, in folders it does not own (the
// root of the file system, say): their names hold `tag()`, random for each
// object, so that neither what a machine holds nor what an earlier run left
// decides the checks, and whatever code under test made there is removed when
// the object goes.
class StrayPaths {
 public:
  explicit StrayPaths(std::vector<std::filesystem::path> folders);
  ~StrayPaths();
  StrayPaths(const StrayPaths&) = delete;
  StrayPaths& operator=(const StrayPaths&) = delete;
  const std::string& tag() const { return tag_; }
  // The entries of the folders whose names hold the tag, sorted.
  std::vector<std::filesystem::path> found() const;

 private:
  std::vector<std::filesystem::path> folders_;
  std::string tag_;
};

// Points HOME and every XDG folder into a private temporary folder, so nothing a
// test does touches the real user's files.
class IsolatedHome {
 public:
  IsolatedHome();
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path dataHome() const { return dir_.path() / ".local/share"; }
  std::filesystem::path configHome() const { return dir_.path() / ".config"; }
  std::filesystem::path cacheHome() const { return dir_.path() / ".cache"; }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Builds a German locale in a private folder and makes it the process's numeric
// locale until destroyed, as GUI toolkits do at start-up: "%.1f" then writes
// "2,5". `active()` is false when the host cannot build or load it.
class CommaNumericLocale {
 public:
  CommaNumericLocale();
  ~CommaNumericLocale();
  CommaNumericLocale(const CommaNumericLocale&) = delete;
  CommaNumericLocale& operator=(const CommaNumericLocale&) = delete;
  bool active() const { return active_; }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedEnv> path_;
  bool active_ = false;
};

// Whether the process is alive, and not just a zombie waiting for a parent that
// does not reap it (as PID 1 of a container may not).
bool isProcessRunning(int pid);

// Checks `condition` every few milliseconds until it holds or `limit` has
// passed; whether it held. (runMainQueueUntil waits so while it runs the main
// queue.)
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// How many descriptors of process `pid` (0: this process) are open on `file`.
int openDescriptorsOf(const std::filesystem::path& file, pid_t pid = 0);

// Whether thread `tid` (a process's id names its main thread) is asleep in the
// system call `number` (SYS_write, say), with `firstArgument` as its first
// argument (an int: a descriptor, AT_FDCWD) when one is given: a writer blocked
// on a full pipe, a FIFO's opener waiting for the other end.
bool isBlockedInSystemCall(pid_t tid, long number, std::optional<int> firstArgument = std::nullopt);

// Reads from `fd` (a child's output pipe) until `marker` has appeared or `limit`
// has passed, and returns what was read.
std::string readUntil(int fd, const std::string& marker, std::chrono::milliseconds limit);

// What a shell command line prints on standard output (for the outside tools
// that check our files and clipboard: unzip, getfattr, xclip).
std::string commandOutput(const std::string& command);

// Another program copies `data` to the clipboard as `type`: xclip, which stays
// behind to serve it. Returns once the clipboard offers `type` (up to 5 s).
void copyWithXclip(const std::string& data, const std::string& type);

// Runs `work` in a forked child process and waits for it; whether it returned
// (an exception counts as failure). For checks that something outlives the
// process that made it.
bool runInChildProcess(const std::function<void()>& work);

// Starts `program` (no arguments) as the leader of a process group of its own,
// so the test can end it with every process it started; -1 when it cannot.
pid_t spawnProcessGroup(const std::filesystem::path& program);

// The names of a folder's entries, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// Files this process writes may not grow past `bytes` while this lives: a full
// disk as far as a writer can tell, whoever runs the test (writes fail with
// EFBIG instead of ending the process).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long previousLimit_ = 0;
  void (*previousHandler_)(int) = nullptr;
};

// Every character with ICU's White_Space property (the blanks that trimming
// removes), each as UTF-8.
std::vector<std::string> whiteSpaceCharacters();

// Leaves a UNIX socket at `path` (bound, then closed), as a server that has
// gone leaves its socket behind; for fixtures. Throws when it cannot.
void makeSocketAt(const std::filesystem::path& path);

// Writes a whole file, making its folders; for fixtures.
void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

}  // namespace testsupport
