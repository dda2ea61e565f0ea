/*
 * Makes writes fail through the real file system. ScopedUnwritable takes write access from a path
 * and gives it back at the end of its scope. runInPrivateMounts forks a child with its own mount
 * namespace, runs a preparation there, executes a program and collects its output. The mounting
 * helpers act on the calling process's namespace, so they belong in that preparation or in an
 * entry point run through runChildEntryWithOwnMounts.
 */
#include "TestSupport/StorageFaults.hpp"

#include "TestSupport/ChildEntryPoint.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable attribute; false where it cannot be (no right to,
// or a file system without it).
bool setImmutable(const fs::path& path, bool on) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that the other attributes are kept.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

bool writeWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// Enters a new mount namespace whose mounts do not reach back to the parent's.
bool enterPrivateMounts() {
  // Read before unshare, because in a new user namespace without a mapping these calls return the
  // overflow ids.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied. For
    // user 1000 the uid line "0 1000 1" makes that one user root inside the namespace.
    if (!writeWhole("/proc/self/setgroups", "deny") ||
        !writeWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ScopedUnwritable::ScopedUnwritable(fs::path path) : path_(std::move(path)) {
  std::error_code ec;
  previous_ = fs::status(path_, ec).permissions();
  fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
  // Root passes over permission bits, so it needs the immutable attribute as well.
  if (::geteuid() == 0) immutable_ = setImmutable(path_, true);
}

ScopedUnwritable::~ScopedUnwritable() {
  // Must come first: an immutable file refuses the permission change below.
  if (immutable_) setImmutable(path_, false);
  std::error_code ec;
  fs::permissions(path_, previous_, ec);
}

// Asks the kernel, since root without a working immutable attribute can still write.
bool ScopedUnwritable::binds() const { return ::access(path_.c_str(), W_OK) != 0; }

std::optional<ChildOutcome> runInPrivateMounts(const std::function<bool()>& prepare,
                                               const std::vector<std::string>& argv) {
  char folderTemplate[] = "/tmp/private-mounts-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) return std::nullopt;
  const fs::path outputs = folderTemplate;
  const fs::path outFile = outputs / "out", errFile = outputs / "err";
  // The first code becomes nullopt below; the second reaches the caller as an ordinary exit
  // status.
  constexpr int noNamespace = 124, notPrepared = 125;

  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The child leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test program.
    if (!enterPrivateMounts()) ::_exit(noNamespace);
    if (!prepare()) ::_exit(notPrepared);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(notPrepared);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  ChildOutcome outcome{.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                       .out = readAll(outFile),
                       .err = readAll(errFile)};
  std::error_code ec;
  fs::remove_all(outputs, ec);
  if (outcome.status == noNamespace) return std::nullopt;
  return outcome;
}

void runChildEntryWithOwnMounts(const std::string& name) {
  const auto outcome = runInPrivateMounts([] { return true; }, childEntryArguments(name));
  if (!outcome) GTEST_SKIP() << "no mount namespace can be made here";
  // A skipped test still exits with 0, so the skip is found in the output and passed on.
  if (outcome->out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << outcome->out;
  EXPECT_EQ(outcome->status, 0) << outcome->out << outcome->err;
}

bool bindReadOnly(const fs::path& folder) {
  // A bind mount ignores the read-only flag when it is made, so a remount has to set it.
  return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool mountSmallDisk(const fs::path& folder, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool fillUp(const fs::path& folder, const std::string& name) {
  const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  // A short write at the end of the space is followed by one that fails and sets errno.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Checked before close, which may change errno. The file stays, keeping the space used.
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

}  // namespace testsupport
