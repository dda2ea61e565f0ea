/*
 * Tests finding, opening and activating applications with real processes and a real session bus.
 * SleepingProcess runs copies of sleep from chosen paths, which the tests compare with what
 * RunningApplications reads and lists. The open tests work on script bundles, one of which reports
 * its own process state through a file. The bus tests take names and run the main queue until an
 * activation arrives or time runs out. Refusing a name needs a bus with its own policy, so that
 * test starts a daemon and makes the claims in a child process. Children must be reaped, since the
 * open tests expect none to be left.
 */
#include "Platform/Runtime/RunningApplications.hpp"

#include "Platform/Runtime/ApplicationBusName.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "TestSupport/ActivatableApplication.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the children this
// process's environment, including a change made by ScopedEnv.
extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of sleep(1) under the given name, started and stopped with the test.
class SleepingProcess {
 public:
  // Copies, starts and then waits up to 200 times 5 ms, 1 second, until the process reads back
  // under its new path. A failed spawn leaves pid_ at -1, which the tests check for before they go
  // on.
  explicit SleepingProcess(const fs::path& executable) {
    fs::create_directories(executable.parent_path());
    fs::copy_file("/bin/sleep", executable, fs::copy_options::overwrite_existing);
    fs::permissions(executable, fs::perms::owner_all);
    std::string path = executable.string();
    std::string seconds = "30";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The name is the exec'd one only after exec has happened.
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      auto app = RunningApplications::read(pid_);
      if (app && app->executableURL == executable) break;
      std::this_thread::sleep_for(5ms);
    }
  }
  ~SleepingProcess() {
    // Without this check a failed spawn would call kill(-1, SIGKILL), which signals every process
    // the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Blocks until the process is gone and reaps it, so that a later waitpid(-1) in the open tests
    // does not find it.
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(RunningApplications, NamesProcessesByCommandNameFullExecutableNameOrBundle) {
  testsupport::TempDir dir;
  struct Case {
    fs::path executable;
    std::string expectedName;
  };
  // The second name would come back as SampleLongHelpe if taken from the kernel's command name.
  // The third takes its name from the .app folder and not from the program, sample-daemon.
  const Case cases[] = {
      {dir / "SamplePlain", "SamplePlain"},
      // 21 bytes: the kernel's command name keeps only the first 15.
      {dir / "SampleLongHelperXYZ01", "SampleLongHelperXYZ01"},
      {dir / "SampleBundle.app/Contents/MacOS/sample-daemon", "SampleBundle"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each case is stopped before the next one starts.
    SleepingProcess process(c.executable);
    ASSERT_GT(process.pid(), 0);
    auto app = RunningApplications::read(process.pid());
    ASSERT_TRUE(app) << c.executable;
    EXPECT_EQ(app->localizedName, c.expectedName);
    EXPECT_EQ(app->executableURL, c.executable);
    EXPECT_FALSE(app->bundleIdentifier);

    // The listing must agree with the single read on both the pid and the name.
    bool listed = false;
    for (const auto& running : RunningApplications::list())
      listed = listed || (running.pid == process.pid() && running.localizedName == c.expectedName);
    EXPECT_TRUE(listed) << c.expectedName;
  }
}

// A process whose program file was removed or replaced since it started (a
// rebuild, an update) still runs the program of that path, under that name.
TEST(RunningApplications, AProcessWhoseFileWasReplacedKeepsItsPath) {
  testsupport::TempDir dir;
  for (const bool replaced : {false, true}) {
    const fs::path executable = dir / (replaced ? "replaced" : "removed") / "zivuzove";
    SleepingProcess process(executable);
    ASSERT_GT(process.pid(), 0);
    // Linux now shows the program's link in /proc with " (deleted)" after the path, even if a new
    // file takes its place. The removal has to come before the copy, because writing into the file
    // of a running program fails with ETXTBSY.
    fs::remove(executable);
    if (replaced) fs::copy_file("/bin/true", executable);
    const auto app = RunningApplications::read(process.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->executableURL, executable) << "replaced: " << replaced;
    EXPECT_EQ(app->localizedName, "zivuzove");
  }
}

// A command named like an app (or the shell that started it) is not that app.
TEST(RunningApplications, ThisProcessAndItsAncestorsAreNeverListed) {
  std::vector<pid_t> listed;
  for (const auto& running : RunningApplications::list()) listed.push_back(running.pid);
  EXPECT_EQ(std::find(listed.begin(), listed.end(), getpid()), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), getppid()), listed.end());
  // The exclusion belongs to list(), while read() answers for whichever pid it is given.
  EXPECT_TRUE(RunningApplications::read(getpid()));  // still readable one by one
  // A child is no ancestor.
  testsupport::TempDir dir;
  SleepingProcess sibling(dir / "SampleChild");
  bool childListed = false;
  for (const auto& running : RunningApplications::list()) childListed = childListed || running.pid == sibling.pid();
  EXPECT_TRUE(childListed);
}

TEST(RunningApplications, ZombiesAndVanishedProcessesDoNotRun) {
  pid_t pid = -1;
  std::string truePath = "/bin/true";
  char* argv[] = {truePath.data(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, truePath.c_str(), nullptr, nullptr, argv, environ), 0);
  // Wait until it has exited but leave it unreaped.
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so the first read meets a pid that still has an entry in
  // /proc. After the waitpid below, the second read meets one that has none.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(RunningApplications::read(pid));
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(RunningApplications::read(pid));
}

// A program that hands over to a new process of itself and then ends, again and
// again, always runs: a listing taken meanwhile finds at least one of them,
// though the one it listed may end before it is read and the next begin after
// /proc was listed.
TEST(RunningApplications, AProgramThatKeepsReplacingItsProcessIsAlwaysListed) {
  testsupport::TempDir dir;
  const fs::path program = dir / "zzrelayprog";
  fs::copy_file("/bin/sleep", program);
  const std::string path = program.string();
  // Returns the pid of a new process of the program, or -1 if it could not be started.
  auto start = [&] {
    std::string seconds = "30";
    char* argv[] = {const_cast<char*>(path.c_str()), seconds.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
  };
  pid_t current = start();
  ASSERT_GT(current, 0);
  // The main thread clears this while the relay thread reads it, so it has to be atomic. The pid
  // in current needs no lock, because the main thread leaves it alone until the relay has been
  // joined.
  std::atomic<bool> relaying = true;
  std::jthread relay([&] {
    while (relaying) {
      // The next process starts before the current one is killed, so at every moment at least one
      // of them exists.
      const pid_t next = start();
      // Leaves current at a process that still runs, which the end of the test then kills and
      // reaps.
      if (next <= 0) break;
      kill(current, SIGKILL);
      waitpid(current, nullptr, 0);
      current = next;
      std::this_thread::sleep_for(2ms);
    }
  });
  std::this_thread::sleep_for(20ms);
  int missed = 0;
  for (int reading = 0; reading < 80; ++reading) {
    const auto processes = RunningApplications::list();
    // One reading without the program counts as a miss, and the test allows none in its 80
    // readings.
    if (std::ranges::none_of(processes, [](const auto& app) { return app.localizedName == "zzrelayprog"; })) ++missed;
  }
  // Must come before the join: the thread's function takes no stop token, so this flag is what
  // ends its loop.
  relaying = false;
  relay.join();
  // The relay killed just the predecessors, so the last process it started is still running here.
  kill(current, SIGKILL);
  waitpid(current, nullptr, 0);
  EXPECT_EQ(missed, 0) << "readings that found none of the program's processes";
}

fs::path makeScriptApp(const fs::path& bundle, const std::string& body) {
  // The program bears the bundle's name without its extension: SampleApp.app gets
  // Contents/MacOS/SampleApp.
  fs::path executable = bundle / "Contents/MacOS" / bundle.stem();
  testsupport::writeText(executable, "#!/bin/sh\n" + body);
  fs::permissions(executable, fs::perms::owner_all);
  return executable;
}

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
std::vector<long> statFields(const std::string& stat) {
  // Searching for the last parenthesis copes with names that contain one, and adding 2 skips it
  // and the space after it.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0;
  in >> state >> ppid >> group >> session;
  // The state is read just to get past it. For "5 (sh) S 1 7 7" the result is {1, 7, 7}, so index
  // 0 is the parent, 1 the group and 2 the session.
  return {ppid, group, session};
}

TEST(RunningApplications, OpenStartsTheBundleExecutableDetachedWithoutLeavingAChild) {
  testsupport::TempDir dir;
  fs::path report = dir / "report";
  fs::path bundle = dir / "Apps/SampleApp.app";
  // The script collects its report in a temporary file and renames it at the end, so once the
  // report exists it is complete. It writes through descriptor 3 to leave its standard streams as
  // open() set them, and $$ names the shell itself rather than cat or readlink.
  makeScriptApp(bundle, "exec 3>\"" + report.string() +
                            ".tmp\"\n"
                            "cat /proc/$$/stat >&3\n"
                            "readlink /proc/$$/fd/0 >&3\n"
                            "pwd >&3\n"
                            "exec 3>&-\n"
                            "mv \"" +
                            report.string() + ".tmp\" \"" + report.string() + "\"\n");

  ASSERT_TRUE(RunningApplications::open(bundle));
  // Nothing of ours is left to reap: the intermediate child is gone already.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // With a child still running waitpid would have returned 0, and with an ended one its pid.
  // ECHILD says that there is no child at all.
  EXPECT_EQ(errno, ECHILD);

  // The app runs on its own after open() returns, so its report is awaited for up to 500 times 10
  // ms, 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(report));
  std::istringstream lines(testsupport::readText(report));
  std::string stat, input, folder;
  std::getline(lines, stat);
  std::getline(lines, input);
  std::getline(lines, folder);
  auto fields = statFields(stat);
  // The app's parent is not this process and its session is not this one's, which is what detached
  // means here.
  EXPECT_NE(fields[0], getpid());
  EXPECT_NE(fields[2], getsid(0));
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(folder, "/");
}

TEST(RunningApplications, OpenRefusesWhatIsNotAnExecutableApp) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "Empty.app");
  testsupport::writeText(dir / "NotExecutable.app/Contents/MacOS/NotExecutable", "#!/bin/sh\n");
  fs::permissions(dir / "NotExecutable.app/Contents/MacOS/NotExecutable", fs::perms::owner_read);
  EXPECT_FALSE(RunningApplications::open(dir / "Missing.app"));
  EXPECT_FALSE(RunningApplications::open(dir / "Empty.app"));
  EXPECT_FALSE(RunningApplications::open(dir / "NotExecutable.app"));
  // The refused calls must not leave a child behind either.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);

  fs::path tool = makeScriptApp(dir / "Tool.app", "exit 0\n");
  // A bundle resolves to the program inside it, and a path that is already a program resolves to
  // itself.
  EXPECT_EQ(RunningApplications::executableOf(dir / "Tool.app"), tool);
  EXPECT_EQ(RunningApplications::executableOf(tool), tool);
}

TEST(RunningApplicationsDesktop, ActivateAsksTheApplicationThatOwnsTheIdentifier) {
  ASSERT_NE(SessionBus::connection(), nullptr);
  testsupport::ActivatableApplication app("test.platform.Sample-App");
  RunningApplications::activate("test.platform.Sample-App");
  // Not a valid bus name, so this call must pass without effect and leave the count below at 1.
  RunningApplications::activate("not a bus name");

  bool timedOut = false;
  MainQueue::postAfter(5000ms, [&] { timedOut = true; });
  // Ends at the first activation or after 5 seconds, so a request that gets lost fails the count
  // below instead of hanging the test.
  MainQueue::runUntil([&] { return app.activations() > 0 || timedOut; });
  EXPECT_EQ(app.activations(), 1);
}

TEST(RunningApplicationsDesktop, AnAppThatOwnsItsBusNameIsFound) {
  ASSERT_NE(SessionBus::connection(), nullptr);
  // Asked before anyone takes the name, so that the answer after it can be put down to the
  // application object.
  EXPECT_FALSE(RunningApplications::isBusNameOwned("test.platform.Owned"));
  testsupport::ActivatableApplication app("test.platform.Owned");
  EXPECT_TRUE(RunningApplications::isBusNameOwned("test.platform.Owned"));
  EXPECT_FALSE(RunningApplications::isBusNameOwned("not a bus name"));
  EXPECT_FALSE(RunningApplications::isBusNameOwned(":1.1"));  // a connection, not an app
}

TEST(RunningApplicationsDesktop, AnAppHoldingItsBusNameAnswersActivate) {
  ASSERT_NE(SessionBus::connection(), nullptr);
  // Declared outside the block so that it outlives the object whose callback counts in it.
  int activations = 0;
  {
    ApplicationBusName app("test.platform.Claimed-App", [&] { ++activations; });
    ASSERT_EQ(app.claim(), ApplicationBusName::Claim::owned);
    EXPECT_TRUE(RunningApplications::isBusNameOwned("test.platform.Claimed-App"));
    RunningApplications::activate("test.platform.Claimed-App");
    bool timedOut = false;
    MainQueue::postAfter(5000ms, [&] { timedOut = true; });
    // The request comes back to this same process over the bus, so the queue has to run before the
    // callback can.
    MainQueue::runUntil([&] { return activations > 0 || timedOut; });
    EXPECT_EQ(activations, 1);
  }
  // Given back with the object.
  EXPECT_FALSE(RunningApplications::isBusNameOwned("test.platform.Claimed-App"));
}

TEST(RunningApplicationsDesktop, AClaimOnANameAnotherHoldsFindsItRunning) {
  ASSERT_NE(SessionBus::connection(), nullptr);
  testsupport::ActivatableApplication first("test.platform.Taken");
  int activations = 0;
  {
    ApplicationBusName second("test.platform.Taken", [&] { ++activations; });
    // Finding the name taken is reported at once, and the holder is not asked to activate by the
    // claim itself.
    EXPECT_EQ(second.claim(), ApplicationBusName::Claim::alreadyRunning);
  }
  // The second one's end leaves the first one's name alone.
  EXPECT_TRUE(RunningApplications::isBusNameOwned("test.platform.Taken"));
  EXPECT_EQ(ApplicationBusName("not a bus name", [] {}).claim(), ApplicationBusName::Claim::unavailable);
  EXPECT_EQ(activations, 0);
}

// Claims made in a fresh process, whose session bus is the one the test started.
TESTSUPPORT_CHILD_ENTRY_POINT(ClaimNamesOnABusThatRefusesOne) {
  ASSERT_NE(SessionBus::connection(), nullptr);
  int activations = 0;
  // Shows that this bus does grant names, so the refusal below comes from its policy. The object
  // is a temporary and ends with this statement.
  EXPECT_EQ(ApplicationBusName("test.platform.Allowed", [&] { ++activations; }).claim(),
            ApplicationBusName::Claim::owned);
  // Refused by the bus: nobody owns the name, so the app must start by itself
  // rather than ask an owner that does not exist to come forward.
  ApplicationBusName refused("test.platform.Refused", [&] { ++activations; });
  EXPECT_EQ(refused.claim(), ApplicationBusName::Claim::unavailable);
  EXPECT_FALSE(RunningApplications::isBusNameOwned("test.platform.Refused"));
  EXPECT_EQ(activations, 0);
}

// A private bus daemon whose policy forbids owning one name.
TEST(ApplicationBusName, AClaimTheBusDoesNotGrantIsNoOtherRunningApp) {
  testsupport::TempDir dir;
  // Among matching rules of a bus policy the last one decides, so the deny has to stand after the
  // rule that allows owning every name.
  testsupport::writeText(dir / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + (dir / "bus").string() +
                                               R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny own="test.platform.Refused"/>
  </policy>
</busconfig>
)");
  int addressPipe[2];
  ASSERT_EQ(pipe2(addressPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output does not carry the close-on-exec flag, so it alone survives into
  // the daemon, which prints its address there.
  posix_spawn_file_actions_adddup2(&actions, addressPipe[1], STDOUT_FILENO);
  // Without --nofork the daemon could move to another process, and the pid kept here would no
  // longer reach it.
  std::string program = "dbus-daemon", config = "--config-file=" + (dir / "bus.conf").string(), noFork = "--nofork",
              print = "--print-address=1";
  char* daemonArgv[] = {program.data(), config.data(), noFork.data(), print.data(), nullptr};
  pid_t daemon = -1;
  const int spawned = posix_spawnp(&daemon, program.c_str(), &actions, nullptr, daemonArgv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // As long as this process held a write end, the read below would see no end of file if the
  // daemon died without printing.
  close(addressPipe[1]);
  if (spawned != 0) {
    close(addressPipe[0]);
    GTEST_SKIP() << "no dbus-daemon to start";
  }
  std::string address = testsupport::readUntil(addressPipe[0], "\n", 10000ms);
  close(addressPipe[0]);
  // The newline would otherwise become part of the address in the environment.
  if (!address.empty() && address.back() == '\n') address.pop_back();

  // Stays -1 if no child is run. WIFEXITED is false for that value, so the check at the end fails
  // rather than passes.
  int status = -1;
  if (!address.empty()) {
    // Holds for this block, which is long enough for the child to inherit the private bus's
    // address.
    testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    std::vector<std::string> arguments = testsupport::childEntryArguments("ClaimNamesOnABusThatRefusesOne");
    char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) == 0) waitpid(child, &status, 0);
  }
  // The daemon is stopped and reaped before the checks, since a failing ASSERT returns from the
  // test at once.
  kill(daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
  ASSERT_FALSE(address.empty()) << "the bus daemon gave no address";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the claims on the private bus failed (output above)";
}

TEST(ApplicationBusName, ObjectPathFollowsTheFreedesktopRule) {
  // Dots become slashes, a hyphen becomes an underscore because object paths do not allow it, and
  // the case of letters is kept.
  EXPECT_EQ(applicationObjectPath("com.example.My-App"), "/com/example/My_App");
  EXPECT_EQ(applicationObjectPath("org.tarnhouse.ZivuZove"), "/org/tarnhouse/ZivuZove");
}

}  // namespace
}  // namespace platform
