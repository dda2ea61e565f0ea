/*
 * Gives tests control over state that belongs to the whole process: environment variables, the
 * current folder, the numeric locale and the file-size limit are changed in a constructor and put
 * back in the destructor. Objects that change the same setting must therefore end in the reverse
 * order of their making, as local variables do. IsolatedHome and CommaNumericLocale are built from
 * TempDir and ScopedEnv and rely on member order for their clean-up. The free functions make
 * fixtures and observe pipes, child processes and /proc; those that wait for a condition or a
 * marker poll against a steady-clock deadline.
 */
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace testsupport {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp writes the chosen name over the six X's, so it needs a buffer of our own that it may
  // change.
  std::string templ = (parent / "zz-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Symbolic links are resolved here, so the path equals the resolved ones the kernel reports,
  // such as those openDescriptorsOf compares with.
  path_ = std::filesystem::canonical(templ);
}

TempDir TempDir::forSockets() {
  const std::string folder = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path()).string();
  // The folder part adds 16 bytes and a socket's name up to 16 more. With the 108-byte sun_path of
  // Linux, a temporary folder of 75 bytes gives 107 and is used, while one of 76 gives 108, leaves
  // no room for the closing null, and /tmp is taken.
  const std::size_t longest = folder.size() + std::string_view("/zz-test-XXXXXX/").size() + 16;
  return TempDir(longest < sizeof(sockaddr_un::sun_path) ? std::filesystem::path(folder) : "/tmp");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first, so tests that drop permissions still clean up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on the next increment, so adding the owner's bits now lets
    // it open one a test had closed. With nofollow, a link's target, which may lie outside this
    // folder, keeps its mode.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, because setenv may invalidate the pointer getenv returned. A variable that was
  // not set leaves old_ empty, and the destructor then unsets it instead of leaving an empty
  // value.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  // The saved folder may be gone by now; the error code keeps the destructor from throwing.
  std::filesystem::current_path(saved_, ec);
}

StrayPaths::StrayPaths(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {
  std::random_device random;
  std::ostringstream tag;
  tag << "zz-stray-" << std::hex << random() << random();
  tag_ = tag.str();
}

StrayPaths::~StrayPaths() {
  std::error_code ec;
  // found() returns a finished list, so nothing is removed from a folder while it is being walked.
  for (const auto& path : found()) std::filesystem::remove_all(path, ec);
}

std::vector<std::filesystem::path> StrayPaths::found() const {
  std::vector<std::filesystem::path> paths;
  for (const auto& folder : folders_) {
    std::error_code ec;
    // A folder that cannot be opened adds nothing to the result and raises no error.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      if (it->path().filename().string().find(tag_) != std::string::npos) paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The XDG folders are only named here, not made. As env_ is declared after dir_, it is destroyed
// first: the variables point back to their old values before the folder is removed.
IsolatedHome::IsolatedHome() {
  const auto& h = dir_.path();
  env_.push_back(std::make_unique<ScopedEnv>("HOME", h.string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", dataHome().string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", configHome().string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", cacheHome().string()));
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the clock, so even a limit of zero gives it one try. With 12
  // ms and a quick condition, the checks come at about 0, 5, 10 and 15 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int openDescriptorsOf(const std::filesystem::path& file, pid_t pid) {
  const std::string process = pid == 0 ? "self" : std::to_string(pid);
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd", error)) {
    std::error_code linkError;
    // Paths are compared as text, so `file` must be absolute and free of links. A descriptor
    // closed during the walk gives an empty path and is not counted.
    if (std::filesystem::read_symlink(entry.path(), linkError) == file) ++count;
  }
  return count;
}

bool isBlockedInSystemCall(pid_t tid, long number, std::optional<int> firstArgument) {
  // "<number> <arguments in hex> ..." while the thread sleeps in a call,
  // "running" otherwise; the thread's /proc entry also serves as a process's.
  std::ifstream file("/proc/" + std::to_string(tid) + "/syscall");
  long call = -1;
  std::string argument;
  // A word such as "running" fails to parse as a number, and a thread that has ended has no file
  // to read; both give false. For the argument, 0xffffff9c becomes -100, which is AT_FDCWD.
  if (!(file >> call >> argument) || call != number) return false;
  // The kernel shows an int argument (a descriptor, AT_FDCWD) in its low 32 bits.
  return !firstArgument || static_cast<int>(std::stoull(argument, nullptr, 16)) == *firstArgument;
}

std::string readUntil(int fd, const std::string& marker, std::chrono::milliseconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The whole text is searched each time, so a marker split between two reads is found. The result
  // may hold bytes after the marker, or lack it after a timeout, an error or the end of the
  // stream.
  while (text.find(marker) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool runInChildProcess(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    try {
      // An exception must not leave this block, or the child would go on running the caller's code
      // as a second copy of the test program.
      work();
    } catch (...) {
      _exit(1);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // whose pending output would otherwise appear twice.
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child ended by a signal counts as a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string commandOutput(const std::string& command) {
  // When popen fails the pointer is null: the loop does not run, pclose is not called and the
  // result is empty. The command's exit status is dropped.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  std::size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
  return out;
}

void copyWithXclip(const std::string& data, const std::string& type) {
  TempDir folder;
  writeText(folder / "data", data);
  // The xclip left in the background inherits its output; without the redirection it would hold
  // the pipe open and commandOutput would wait for its end.
  commandOutput("xclip -selection clipboard -t '" + type + "' -i '" + (folder / "data").string() + "' >/dev/null 2>&1");
  // xclip takes the clipboard in the background: wait until it is the owner.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string targets = commandOutput("xclip -o -selection clipboard -t TARGETS 2>/dev/null");
    // The added line breaks make `type` match a whole line only: "text/plain" is not found in
    // "text/plain;charset=utf-8".
    if (("\n" + targets + "\n").find("\n" + type + "\n") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void makeSocketAt(const std::filesystem::path& path) {
  // Named through its folder's descriptor: the folder's own path may be longer
  // than a socket's address holds (a long TMPDIR), the name is not.
  const int folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) throw std::runtime_error("cannot open the folder of " + path.string());
  const std::string name = "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().string();
  sockaddr_un address{};
  // The prefix is short: with descriptor 7 it takes 16 bytes, which leaves 91 for the file's name
  // and one for the closing null.
  if (name.size() >= sizeof address.sun_path) {
    ::close(folder);
    throw std::runtime_error("socket name too long: " + path.string());
  }
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int bound = sock < 0 ? -1 : ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Closing the descriptor does not remove the socket's file, which is what stays behind as the
  // fixture.
  if (sock >= 0) ::close(sock);
  ::close(folder);
  if (bound != 0) throw std::runtime_error("cannot bind a socket at " + path.string());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  // An empty file sets the fail bit of `ss` here, not of `in`, and str() still returns the empty
  // text.
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previousLimit_ = limit.rlim_cur;
  // The signal is ignored before the limit drops, since a write past the limit in between would
  // end the process. The destructor goes the other way round.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes; an unprivileged process could not raise a lowered hard limit
  // again.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousLimit_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

std::vector<std::string> whiteSpaceCharacters() {
  std::vector<std::string> blanks;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
    std::string text;
    icu::UnicodeString(c).toUTF8String(text);
    blanks.push_back(text);
  }
  return blanks;
}

CommaNumericLocale::CommaNumericLocale() {
  std::string target = (dir_.path() / "de_DE.UTF-8").string();
  std::string tool = "localedef", input = "-i", source = "de_DE", charmap = "-f", utf8 = "UTF-8";
  char* argv[] = {tool.data(), input.data(), source.data(), charmap.data(), utf8.data(), target.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return;
  // LOCPATH has to be set before setlocale, which looks there for the locale just built.
  path_ = std::make_unique<ScopedEnv>("LOCPATH", dir_.path().string());
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) return;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  active_ = std::string(probe) == "2,5";
}

// This body runs before the members are destroyed, so the locale is left before LOCPATH is
// restored and its folder removed.
CommaNumericLocale::~CommaNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

bool isProcessRunning(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program's name stands in parentheses and may itself hold spaces and parentheses, so the
  // last one counts: in "42 (a) b) S 1" the state S is two characters after it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t spawnProcessGroup(const std::filesystem::path& program) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 asks for a new group whose id is the child's own pid, so the returned pid also names
  // the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  if (posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

}  // namespace testsupport
