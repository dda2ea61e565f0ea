#include "Platform/Runtime/RunningApplicationTracker.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <future>
#include <ostream>
#include <thread>

namespace platform {

// Reports in failure messages as "launched viewer (org.example.Viewer)".
void PrintTo(const ApplicationChange& change, std::ostream* out) {
  *out << (change.launched ? "launched " : "quit ") << change.name;
  if (!change.bundleIdentifier.empty()) *out << " (" << change.bundleIdentifier << ")";
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ApplicationChange launch(std::string name, std::string id = "") { return {true, std::move(name), std::move(id)}; }
ApplicationChange quit(std::string name, std::string id = "") { return {false, std::move(name), std::move(id)}; }

// A process of a reading; `group` 0 leaves it out of a group of its own, `start` 0 is its pid.
ProcessEntry process(pid_t pid, pid_t parent, std::string name, pid_t group = 0, std::uint64_t start = 0,
                     std::string controlGroup = "0::/session") {
  return {.pid = pid,
          .parent = parent,
          .group = group,
          .startTime = start ? start : static_cast<std::uint64_t>(pid),
          .name = name,
          .executable = "/usr/bin/" + name,
          .controlGroup = std::move(controlGroup)};
}

// The user's shell (pid 10, parent outside the user's processes) leads a
// session; what the test adds to it is read through successive readings.
TEST(RunningApplicationTracker, CountsEachApplicationOnceFromFirstProcessToLast) {
  struct Step {
    std::vector<ProcessEntry> added;
    std::vector<pid_t> removed;
    std::vector<ApplicationChange> expected;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"a program and the helpers it starts, of any name, are one application",
       {{{process(20, 10, "viewer", 20), process(21, 20, "viewer"), process(22, 20, "viewer"), process(23, 21, "sh")},
         {},
         {launch("viewer")}},
        {{process(24, 20, "viewer")}, {21, 23}, {}},
        {{}, {20}, {}},  // its helpers run on after it
        {{}, {22, 24}, {quit("viewer")}}}},
      {"parent and children seen in one reading, children first in the table",
       {{{process(31, 30, "worker"), process(32, 30, "worker"), process(30, 10, "tool", 30)}, {}, {launch("tool")}},
        {{}, {30, 31, 32}, {quit("tool")}}}},
      {"each job a shell starts is an application; two of one program count once",
       {{{process(40, 10, "editor", 40)}, {}, {launch("editor")}},
        {{process(41, 10, "editor", 41), process(42, 10, "player", 42)}, {}, {launch("player")}},
        {{}, {40}, {}},
        {{}, {41, 42}, {quit("editor"), quit("player")}}}},
      {"a child in a control group of its own was launched by its parent for the user",
       {{{process(50, 10, "launcher", 50), process(51, 50, "notes", 0, 0, "0::/app-notes.scope")},
         {},
         {launch("launcher"), launch("notes")}}}},
      {"a reused pid is another process",
       {{{process(60, 10, "first", 60)}, {}, {launch("first")}},
        {{process(60, 10, "second", 60, 999)}, {60}, {quit("first"), launch("second")}}}},
      {"an application whose processes all turn over between two readings runs on",
       {{{process(70, 10, "burst", 70), process(71, 10, "burst", 71)}, {}, {launch("burst")}},
        {{process(72, 10, "burst", 72)}, {70, 71}, {}},
        {{process(73, 10, "burst", 73), process(74, 73, "burst")}, {72}, {}},
        {{}, {73, 74}, {quit("burst")}}}},
      {"a job seen between fork and exec is placed again by the program it runs",
       {{{process(80, 10, "bash", 80)}, {}, {}},  // the shell's own application
        {{process(80, 10, "player", 80)}, {80}, {launch("player")}},
        {{}, {80}, {quit("player")}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ProcessEntry> reading{process(10, 1, "bash", 10)};
    RunningApplicationTracker tracker(DesktopEntries::loadFrom({}), reading);
    for (const auto& step : c.steps) {
      std::erase_if(reading, [&](const ProcessEntry& p) {
        return std::find(step.removed.begin(), step.removed.end(), p.pid) != step.removed.end();
      });
      reading.insert(reading.end(), step.added.begin(), step.added.end());
      EXPECT_EQ(tracker.update(reading), step.expected);
    }
  }
}

TEST(RunningApplicationTracker, DesktopEntryNamesTheBundleIdentifier) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "apps" / "kde");
  testsupport::writeText(dir / "apps" / "org.example.Viewer.desktop",
                         "[Desktop Entry]\nName=Viewer\nExec=\"/opt/viewer/bin/viewer\" --new %U\n"
                         "[Desktop Action second]\nExec=/usr/bin/other\n");
  testsupport::writeText(dir / "apps" / "kde" / "notes.desktop", "[Desktop Entry]\nExec=notes %f\n");
  const auto entries = DesktopEntries::loadFrom({dir / "apps"});
  EXPECT_EQ(entries.idFor("/opt/viewer/bin/viewer", "viewer"), "org.example.Viewer");
  EXPECT_EQ(entries.idFor("/usr/local/bin/notes", "notes"), "kde-notes");
  EXPECT_EQ(entries.idFor("/usr/bin/other", "other"), std::nullopt) << "an action's program is not the entry's";
  EXPECT_EQ(entries.idFor("/bin/sh", "sh"), std::nullopt);

  ProcessEntry viewer = process(20, 10, "viewer", 20);
  viewer.executable = "/opt/viewer/bin/viewer";
  RunningApplicationTracker tracker(entries, {process(10, 1, "bash", 10)});
  EXPECT_EQ(tracker.update({process(10, 1, "bash", 10), viewer}),
            (std::vector{launch("viewer", "org.example.Viewer")}));
}

// A FIFO named like a desktop entry, which anyone's program may leave in the
// user's applications folder, is no entry: loading reads past it instead of
// waiting for a writer that never comes.
TEST(RunningApplicationTracker, DesktopEntriesSkipAFifoNamedLikeAnEntry) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "apps");
  const fs::path fifo = dir / "apps" / "a-pipe.desktop";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testsupport::writeText(dir / "apps" / "org.example.Viewer.desktop", "[Desktop Entry]\nExec=/opt/viewer/bin/viewer\n");

  std::promise<DesktopEntries> loaded;
  auto result = loaded.get_future();
  std::thread loader([&] { loaded.set_value(DesktopEntries::loadFrom({dir / "apps"})); });
  const bool returned = result.wait_for(10s) == std::future_status::ready;
  if (!returned) {
    // Let the stalled open finish (a writer arrives and leaves at once) so the thread ends.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  loader.join();
  ASSERT_TRUE(returned) << "loading waited on the FIFO";
  EXPECT_EQ(result.get().idFor("/opt/viewer/bin/viewer", "viewer"), "org.example.Viewer");
}

// What a poll tells about one program: other tests start and end processes
// beside this one.
std::vector<ApplicationChange> changesOf(std::vector<ApplicationChange> changes, const std::string& name) {
  std::erase_if(changes, [&](const ApplicationChange& change) { return change.name != name; });
  return changes;
}

bool anyProcessInGroup(pid_t group) {
  for (const auto& p : RunningApplicationTracker::readProcesses()) {
    if (p.group == group) return true;
  }
  return false;
}

int childrenOf(pid_t parent) {
  int count = 0;
  for (const auto& p : RunningApplicationTracker::readProcesses()) count += p.parent == parent;
  return count;
}

// A real program that starts four children of its own is one launch, lives on
// while a child does, and quits when the last one ends.
TEST(RunningApplicationTracker, ProgramWithFourChildrenLaunchesAndQuitsOnce) {
  testsupport::TempDir dir;
  const fs::path program = dir / "zztrackfamily";
  // Each child is a subshell (a fork of the program, with its name) that keeps
  // starting sleep children of its own.
  testsupport::writeText(program, "#!/bin/sh\nfor i in 1 2 3 4; do (while :; do sleep 1; done) & done\nwait\n");
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(dir / "apps");
  testsupport::writeText(dir / "apps" / "org.example.TrackFamily.desktop",
                         "[Desktop Entry]\nExec=" + program.string() + "\n");
  RunningApplicationTracker tracker(DesktopEntries::loadFrom({dir / "apps"}));

  const pid_t pid = testsupport::spawnProcessGroup(program);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (childrenOf(pid) < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(childrenOf(pid), 4);

  EXPECT_EQ(changesOf(tracker.poll(), "zztrackfamily"),
            (std::vector{launch("zztrackfamily", "org.example.TrackFamily")}));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(changesOf(tracker.poll(), "zztrackfamily"), std::vector<ApplicationChange>{}) << "its children still run";

  kill(-pid, SIGKILL);
  while (anyProcessInGroup(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(anyProcessInGroup(pid));
  EXPECT_EQ(changesOf(tracker.poll(), "zztrackfamily"),
            (std::vector{quit("zztrackfamily", "org.example.TrackFamily")}));
}

// A job seen before it runs its program (forked, in a group of its own, not yet
// exec'd) bears the forking program's name; once it runs its own program it is
// that program's launch.
TEST(RunningApplicationTracker, JobSeenBeforeItRunsItsProgramLaunchesThatProgram) {
  testsupport::TempDir dir;
  const fs::path program = dir / "zztrackexec";
  fs::copy_file(fs::canonical("/bin/sleep"), program);
  RunningApplicationTracker tracker(DesktopEntries::loadFrom({}));

  int go[2];
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const std::string path = program.string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // only async-signal-safe calls until the exec
    ::setpgid(0, 0);
    char byte = 0;
    if (::read(go[0], &byte, 1) == 1) {
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
      ::execv(path.c_str(), argv);
    }
    ::_exit(127);
  }
  ::close(go[0]);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto runs = [&](const fs::path& executable) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == executable;
  };
  while (::getpgid(pid) != pid && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(changesOf(tracker.poll(), "zztrackexec"), std::vector<ApplicationChange>{});

  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  while (!runs(program) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(runs(program));
  EXPECT_EQ(changesOf(tracker.poll(), "zztrackexec"), (std::vector{launch("zztrackexec")}));

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(changesOf(tracker.poll(), "zztrackexec"), (std::vector{quit("zztrackexec")}));
}

}  // namespace
}  // namespace platform
