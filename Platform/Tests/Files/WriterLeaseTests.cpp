#include "Platform/Files/WriterLease.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::fileops::ItemIdentity;
using platform::fileops::WriterLease;
using Outcome = WriterLease::Outcome;
using testsupport::TempDir;
using testsupport::writeText;

ItemIdentity identityOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return ItemIdentity::of(st);
}

Outcome outcomeAt(const fs::path& file) {
  const int folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const Outcome outcome = WriterLease::take(folder, file.filename().string(), identityOf(file)).outcome();
  ::close(folder);
  return outcome;
}

// Another program holding `file` open for writing while this lives; it writes
// nothing.
class HeldOpenForWriting {
 public:
  explicit HeldOpenForWriting(const fs::path& file) {
    const std::string script = "exec 3>>'" + file.string() + "'; echo open; exec sleep 60";
    int out[2];
    ::pipe(out);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    ::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ready_ = testsupport::readUntil(out[0], "open", std::chrono::seconds(10)).find("open") != std::string::npos;
    ::close(out[0]);
  }
  ~HeldOpenForWriting() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Who else has the file open decides: no one, or only readers, leaves it to
// be removed; a writer, in this process or another, does not; and a name that
// holds another file by then is not that file.
TEST(WriterLease, TellsWhetherAnotherDescriptorHasTheFileOpenForWriting) {
  TempDir dir;
  const fs::path file = dir / "download.part";
  writeText(file, "data");
  EXPECT_EQ(outcomeAt(file), Outcome::noWriter);
  {
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(outcomeAt(file), Outcome::noWriter) << "a reader counted as a writer";
    ::close(reader);
  }
  {
    const int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(outcomeAt(file), Outcome::writing);
    ::close(writer);
  }
  {
    HeldOpenForWriting other(file);
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(outcomeAt(file), Outcome::writing);
  }
  EXPECT_EQ(outcomeAt(file), Outcome::noWriter);

  const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const ItemIdentity before = identityOf(file);
  writeText(dir / "new", "other");
  fs::rename(dir / "new", file);
  EXPECT_EQ(WriterLease::take(folder, "download.part", before).outcome(), Outcome::notThatFile);
  EXPECT_EQ(WriterLease::take(folder, "gone", before).outcome(), Outcome::notThatFile);
  ::close(folder);
}

// A program that opens the file for writing once the lease is held breaks it,
// which stillHeld tells; and the break's signal ends no process, SIGIO and
// SIGURG both left to their default actions (played in a child process, which
// a stray SIGIO would end).
TEST(WriterLease, AWriterOpeningTheFileBreaksItWithoutASignalThatEndsTheProcess) {
  TempDir dir;
  const fs::path file = dir / "log.txt";
  writeText(file, "line\n");
  const bool survived = testsupport::runInChildProcess([&] {
    ::signal(SIGIO, SIG_DFL);
    ::signal(SIGURG, SIG_DFL);
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::optional<WriterLease> lease = WriterLease::take(folder, "log.txt", identityOf(file));
    if (lease->outcome() != Outcome::noWriter || !lease->stillHeld()) throw std::runtime_error("no lease");
    std::thread writer([&] {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);  // waits for the lease to go
      ::close(fd);
    });
    const bool broken = testsupport::eventually([&] { return !lease->stillHeld(); }, std::chrono::seconds(10));
    lease.reset();
    writer.join();
    ::close(folder);
    if (!broken) throw std::runtime_error("the lease was never broken");
  });
  EXPECT_TRUE(survived);
}

// Without a lease (another user's file, and no right to lease it) the
// descriptors under /proc decide.
TEST(WriterLease, WithoutALeaseTheDescriptorsOfEveryProcessDecide) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  TempDir dir;
  const fs::path file = dir / "shared.txt";
  writeText(file, "data");
  ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
  HeldOpenForWriting other(file);
  ASSERT_TRUE(other.ready());
  const fs::path alone = dir / "alone.txt";
  writeText(alone, "data");
  ASSERT_EQ(::chown(alone.c_str(), 4242, 4242), 0);
  EXPECT_EQ(platform::fileops::openForWritingElsewhere(identityOf(file), -1), true);
  EXPECT_EQ(platform::fileops::openForWritingElsewhere(identityOf(alone), -1), false);
  const bool asExpected = testsupport::runInChildProcess([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &header, caps) != 0) throw std::runtime_error("capget");
    caps[0].effective &= ~(1u << CAP_LEASE);
    if (::syscall(SYS_capset, &header, caps) != 0) throw std::runtime_error("capset");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 || errno != EACCES) throw std::runtime_error("a lease was had");
    ::close(fd);
    if (outcomeAt(file) != Outcome::writing) throw std::runtime_error("the writer was not seen");
    if (outcomeAt(alone) != Outcome::noWriter) throw std::runtime_error("a file no one writes was kept");
  });
  EXPECT_TRUE(asExpected);
}

}  // namespace
