/*
 * Exercises the command bus end to end: a command goes to a command-line tool when its kind has
 * one that can be found, otherwise into a file for a running or launchable app, whose listener
 * takes it. The first group works without a session bus, using shell scripts as tools and copies
 * of sleep as running apps; it covers routing, results, file checks, races and lifetime. The
 * second group needs a session bus and covers notices, listeners, a second process and activation.
 * Both fixtures build their bus over a folder in an isolated home, with one pending file per
 * target.
 */
#include "TarnKit/System/TarnSuiteCommandBus.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "TestSupport/ActivatableApplication.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

extern char** environ;

using namespace tarnkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = TarnSuiteApp;
using K = TarnSuiteCommandKind;

namespace {

// A process that the registry sees as the running app `name` (a copy of sleep).
class RunningApp {
 public:
  // The copy carries the app's raw name because the registry goes by the name of the executable.
  // The loop gives the process up to 400 x 5 ms = 2 s to show up; a test that went on sooner could
  // take the app for stopped.
  RunningApp(const fs::path& folder, A app) {
    fs::path executable = folder / platform::rawValue(app);
    fs::create_directories(folder);
    fs::copy_file("/bin/sleep", executable, fs::copy_options::overwrite_existing);
    std::string path = executable.string(), seconds = "60";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    for (int i = 0; i < 400 && !isRunning(app); ++i) std::this_thread::sleep_for(5ms);
  }
  ~RunningApp() {
    // A failed spawn leaves -1 here, and kill(-1, SIGKILL) would signal every process this user
    // may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child, so that no zombie under the app's name is left behind for a later isRunning
    // question.
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Tests the condition before looking at the clock, so it is checked at least once whatever the
// limit. It only sleeps between checks and does not run the main queue, so it suits files and
// processes but not callbacks delivered there.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether an app runs is a question about the whole machine, and tests run side
// by side: each test that starts or expects no instance of an app uses apps that
// no other test starts.
class TarnSuiteCommandBusTest : public ::testing::Test {
 protected:
  // Declared first because base and bus are built from it. Members are destroyed in reverse order,
  // so the bus is gone before the home folder is.
  testsupport::IsolatedHome home;
  // A short, fixed search path keeps tools installed elsewhere on the machine out of the lookup,
  // while the scripts still find sleep and touch.
  testsupport::ScopedEnv path{"PATH", "/usr/bin:/bin"};
  // Unit tests never reach a real session bus; notices then go nowhere.
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
  fs::path base = home.home() / "Telemetry";
  TarnSuiteCommandBus bus{base};

  fs::path tool(const fs::path& folder, const std::string& name, const std::string& body) {
    testsupport::writeText(folder / name, "#!/bin/sh\n" + body);
    // Sets the owner's execute bit, without which the script could not be started as a tool.
    fs::permissions(folder / name, fs::perms::owner_all);
    return folder / name;
  }
  // The tool lookup reaches this folder without help from PATH. Writing the same name again
  // replaces the earlier script, which the language test uses to change how one tool behaves.
  fs::path localTool(const std::string& name, const std::string& body) {
    return tool(home.home() / ".local/bin", name, body);
  }

  // Builds the bundle layout that a launch looks for: tarnDB's program becomes
  // Applications/TarnDB.app/Contents/MacOS/TarnDB in the test's home. The script stands for the
  // app's own program and runs when the app is launched.
  fs::path installApp(A app, const std::string& script) {
    std::string raw(platform::rawValue(app));
    fs::path bundle = home.home() / "Applications" / (raw + ".app");
    tool(bundle / "Contents/MacOS", raw, script);
    return bundle;
  }

  // The date passed as when becomes the timestamp that the age limit is measured against, so a
  // test can make a command stale or date it ahead.
  TarnSuiteCommandEnvelope envelope(K kind, A to, platform::Date when = platform::now()) {
    return TarnSuiteCommandEnvelope{platform::UUID(), when,         A::zivuZove,           to, kind,
                                    std::nullopt,     std::nullopt, std::string("payload")};
  }

  // Writes a command file exactly as a peer might.
  fs::path writeFile(A app, const std::string& bytes,
                     fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::path file = bus.pendingCommandFile(app);
    testsupport::writeText(file, bytes);
    // Sets the exact mode after writing, because the mode a new file starts with depends on the
    // umask, and the tests need bits such as group write to be really there.
    fs::permissions(file, perms);
    return file;
  }

  // Reads the file directly and leaves it in place, unlike consumePendingCommand, so a test can
  // see what was delivered without taking it or applying the age limit.
  std::optional<TarnSuiteCommandEnvelope> pending(A app) {
    return TarnSuiteCommandEnvelope::decode(platform::readFile(bus.pendingCommandFile(app)).value_or(""));
  }
};

// File and notice names both carry the app's raw name in lower case: tarnRAM gives
// tarnram-cmd.json and a notice ending in .tarnram. Both follow from the app alone, so sender and
// listener in separate processes meet without exchanging them.
TEST_F(TarnSuiteCommandBusTest, FolderFileAndNoticeNames) {
  EXPECT_EQ(bus.commandsDirectory(), base / "Commands");
  EXPECT_EQ(bus.pendingCommandFile(A::tarnRAM), base / "Commands/tarnram-cmd.json");
  EXPECT_EQ(TarnSuiteCommandBus::notificationName(A::tarnRAM), "com.tarnhouse.suite.command.tarnram");
  TarnSuiteCommandBus defaultBus;
  EXPECT_EQ(defaultBus.commandsDirectory(), home.dataHome() / "Tarnhouse/SuiteTelemetry/Commands");
  EXPECT_FALSE(fs::exists(home.dataHome() / "Tarnhouse"));  // making a bus touches nothing
}

TEST_F(TarnSuiteCommandBusTest, InvalidProcessIDIsRefusedAtOnce) {
  // With the target running, a refusal below can only come from the process id and not from an app
  // that cannot be reached.
  RunningApp running(home.home() / "bin", A::tarnPulse);
  for (std::int32_t pid : {1, 0, -7}) {
    for (K kind : {K::ramFreezePID, K::pulseToggleHUD, K::pulseOpenMemoryDisk}) {
      auto result =
          bus.execute(kind, A::zivuZove, A::tarnPulse, {.delivery = {.targetPID = pid, .launchIfNeeded = true}});
      EXPECT_EQ(result,
                (TarnSuiteCommandResult{false, 2, "", "Invalid target PID.", TarnSuiteCommandTransport::unavailable(),
                                        "Invalid target process ID."}));
      EXPECT_FALSE(bus.send(kind, A::zivuZove, A::tarnPulse, {.targetPID = pid}));
    }
  }
  // Has to come before the last call, which writes a command file and so creates this folder.
  EXPECT_FALSE(fs::exists(bus.commandsDirectory()));
  // Without a process id the command goes on to the running target.
  EXPECT_TRUE(bus.execute(K::pulseToggleHUD, A::zivuZove, A::tarnPulse).succeeded);
}

// The command is addressed to tarnKill, yet tarnram-cli runs, because the kind decides whose tool
// is used. The script writes each argument followed by a space, hence the space at the end of the
// expected text, and the summary is taken from the "summary" field of its JSON output.
TEST_F(TarnSuiteCommandBusTest, FakeSiblingToolReturnsItsSummaryThroughExecute) {
  const fs::path args = home.home() / "args";
  localTool("tarnram-cli", "printf '%s ' \"$@\" > '" + args.string() +
                               "'\n"
                               "echo '{\"summary\":\"Offloaded 3 apps\",\"freedBytes\":1024}'\n");
  auto result = bus.execute(K::ramSmartOffload, A::zivuZove, A::tarnKill, {.timeoutSeconds = 10});
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.summary, "Offloaded 3 apps");
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::cli("tarnram-cli"));
  EXPECT_EQ(testsupport::readText(args), "offload --mode gentle --json ");
  EXPECT_FALSE(fs::exists(bus.commandsDirectory()));

  // The same tool found along PATH when nothing closer has one.
  fs::remove(home.home() / ".local/bin/tarnram-cli");
  const fs::path onPath = home.home() / "path-tools";
  // Here the file is called plain tarnram, so the lookup accepts the name with and without -cli,
  // and the transport reports the one it found. Output that is not JSON becomes the summary
  // itself, without its final newline.
  tool(onPath, "tarnram", "echo 'thawed all'\n");
  testsupport::ScopedEnv pathTools("PATH", onPath.string() + ":/usr/bin:/bin");
  auto thawed = bus.execute(K::ramThawAll, A::zivuZove, A::tarnRAM, {.timeoutSeconds = 10});
  EXPECT_EQ(thawed.summary, "thawed all");
  EXPECT_EQ(thawed.transport, TarnSuiteCommandTransport::cli("tarnram"));
}

TEST_F(TarnSuiteCommandBusTest, ToolFailureStandsEvenWhenTheTargetRuns) {
  // The running app would make delivery by file possible, yet a tool that started and failed gives
  // the final answer. Exit code 3 is kept, the summary comes from stderr, and no file is written
  // that could have the command carried out a second time.
  RunningApp running(home.home() / "bin", A::tarnContainer);
  localTool("tarncontainer-cli", "echo 'daemon down' >&2\nexit 3\n");
  auto result = bus.execute(K::containerStartAll, A::zivuZove, A::tarnContainer, {.timeoutSeconds = 10});
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.summary, "daemon down");
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::cli("tarncontainer-cli"));
  EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnContainer)));
}

// The script would take 20 s against a limit of 1.5 s, so returning within 6 s shows that execute
// did not wait it out. A tool stopped this way reports -1 in place of an exit code.
TEST_F(TarnSuiteCommandBusTest, TimeLimitStopsASleepingToolThroughExecute) {
  localTool("tarngit-cli", "sleep 20\n");
  auto started = std::chrono::steady_clock::now();
  auto result = bus.execute(K::gitRefresh, A::zivuZove, A::tarnGit, {.timeoutSeconds = 1.5});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.summary, "Operation cancelled.");
}

// Follows one kind through both outcomes. With neither a tool nor a running app the result is 127
// and no file is written. Once the app runs, the same kind goes into its file and succeeds, which
// here means delivered, not yet carried out.
TEST_F(TarnSuiteCommandBusTest, HeadlessKindWithoutToolGoesToTheRunningTargetsFile) {
  auto notRunning = bus.execute(K::musicNextTrack, A::zivuZove, A::tarnMusic);
  EXPECT_EQ(notRunning,
            (TarnSuiteCommandResult{false, 127, "", "TarnMusic CLI is unavailable and TarnMusic is not running.",
                                    TarnSuiteCommandTransport::unavailable(),
                                    "TarnMusic CLI not found and app is not running in background."}));
  EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnMusic)));

  RunningApp running(home.home() / "bin", A::tarnMusic);
  auto result =
      bus.execute(K::musicNextTrack, A::tarnFocus, A::tarnMusic, {.delivery = {.targetName = "Album", .payload = "x"}});
  EXPECT_EQ(result, (TarnSuiteCommandResult{true, 0, "", "", TarnSuiteCommandTransport::liveDaemonSilentIPC(),
                                            "Sent musicNextTrack silently to running TarnMusic."}));
  auto written = pending(A::tarnMusic);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->sourceApp, A::tarnFocus);
  EXPECT_EQ(written->targetApp, A::tarnMusic);
  EXPECT_EQ(written->kind, K::musicNextTrack);
  EXPECT_EQ(written->targetName, "Album");
  EXPECT_EQ(written->payload, "x");
  EXPECT_FALSE(written->targetPID);
  // The two seconds of slack cover the time that passes between sending and this check.
  EXPECT_LE(std::chrono::abs(written->timestamp - platform::now()), 2s);

  // Both the command folder and its parent must be open to the owner alone. The mask 0777 keeps
  // the permission bits and drops the file type that st_mode also holds.
  struct stat folder {};
  ASSERT_EQ(stat(bus.commandsDirectory().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(base.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(TarnSuiteCommandBusTest, AFailedWriteIsReportedNotLost) {
  RunningApp running(home.home() / "bin", A::tarnMixer);
  // An ordinary file at the folder's path makes the write fail even when the tests run as root,
  // whom permission bits would not stop.
  testsupport::writeText(base / "Commands", "a file where the folder should be");
  auto result = bus.execute(K::mixerMuteAllActive, A::zivuZove, A::tarnMixer);
  EXPECT_EQ(result, (TarnSuiteCommandResult{false, 1, "", "Failed to enqueue silent IPC command.",
                                            TarnSuiteCommandTransport::liveDaemonSilentIPC(),
                                            "Failed to send command to TarnMixer."}));
  auto overlay = bus.execute(K::mindToggleQuickBar, A::zivuZove, A::tarnMixer);
  EXPECT_EQ(overlay.exitCode, 1);
  // The app runs: the write failed, the app is not missing.
  EXPECT_EQ(overlay.summary, "Failed to send command to TarnMixer.");
  EXPECT_FALSE(bus.send(K::mixerMuteAllActive, A::zivuZove, A::tarnMixer));
  // send gives false for both kinds of failure, while sendWithStatus tells them apart. Since the
  // target runs, unreachable would be the wrong answer for either kind.
  EXPECT_EQ(bus.sendWithStatus(K::mixerMuteAllActive, A::zivuZove, A::tarnMixer), TarnSuiteSendStatus::writeFailed);
  EXPECT_EQ(bus.sendWithStatus(K::mindToggleQuickBar, A::zivuZove, A::tarnMixer), TarnSuiteSendStatus::writeFailed);
}

// Makes the same call in two situations. With no bundle installed there is nothing to launch, so
// the target is unreachable; once a bundle exists, the blocked folder changes the answer to
// writeFailed. A system-wide copy would make the first call reachable too, hence the skip.
TEST_F(TarnSuiteCommandBusTest, SendStatusTellsAnUnreachableTargetFromAFailedWrite) {
  if (fs::exists("/Applications/TarnDB.app")) GTEST_SKIP() << "a system-wide TarnDB is installed";
  EXPECT_EQ(bus.sendWithStatus(K::dbOpenSQLiteFile, A::zivuZove, A::tarnDB, {.launchIfNeeded = true}),
            TarnSuiteSendStatus::unreachable);
  installApp(A::tarnDB, "exit 0\n");
  testsupport::writeText(base / "Commands", "a file where the folder should be");
  EXPECT_EQ(bus.sendWithStatus(K::dbOpenSQLiteFile, A::zivuZove, A::tarnDB, {.launchIfNeeded = true}),
            TarnSuiteSendStatus::writeFailed);
  EXPECT_EQ(bus.execute(K::dbOpenSQLiteFile, A::zivuZove, A::tarnDB, {.delivery = {.launchIfNeeded = true}}).summary,
            "Failed to send command to TarnDB.");
}

TEST_F(TarnSuiteCommandBusTest, BackgroundExecuteReportsOnTheMainQueue) {
  localTool("tarnvm-cli", "echo 'awake'\n");
  std::optional<TarnSuiteCommandResult> result;
  std::thread::id reportedOn;
  // The callback runs inside runMainQueueUntil on this same thread, so result and reportedOn need
  // no lock. Until that loop runs the result cannot arrive, however fast the tool is.
  bus.executeInBackground(K::vmRefresh, A::zivuZove, A::tarnVM, {.timeoutSeconds = 10},
                          [&](TarnSuiteCommandResult outcome) {
                            result = std::move(outcome);
                            reportedOn = std::this_thread::get_id();
                          });
  EXPECT_FALSE(result);  // returned before the tool ran
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(result->succeeded);
  EXPECT_EQ(result->summary, "awake");
  EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

// Launching is allowed here but not needed: the app already runs, so the transport is the silent
// one and not guiLaunch. In the second pass pending must show the new kind, so each write has to
// replace the file before it.
TEST_F(TarnSuiteCommandBusTest, InterfaceKindsReachTheRunningApp) {
  RunningApp running(home.home() / "bin", A::tarnKill);
  for (K kind : {K::killToggleQuickHUD, K::killOpenPorts}) {
    auto result =
        bus.execute(kind, A::zivuZove, A::tarnKill, {.delivery = {.launchIfNeeded = true, .bringToFront = true}});
    const std::string name(platform::rawValue(kind));
    EXPECT_EQ(result, (TarnSuiteCommandResult{true, 0, "", "", TarnSuiteCommandTransport::liveDaemonSilentIPC(),
                                              "Dispatched " + name + " to TarnKill."}));
    auto written = pending(A::tarnKill);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->kind, kind);
  }
}

// Goes through three states: not installed, installed with launching not allowed, and installed
// with launching allowed. The first two give the same exit code and stderr text, and the second
// leaves no file, so a refused command cannot surface when the app is next opened.
TEST_F(TarnSuiteCommandBusTest, InterfaceKindLaunchesTheInstalledAppWhenAllowed) {
  if (fs::exists("/Applications/TarnSheet.app")) GTEST_SKIP() << "a system-wide TarnSheet is installed";
  const std::string notInstalled = "TarnSheet is not installed or unavailable.";
  auto missing = bus.execute(K::sheetOpenFile, A::zivuZove, A::tarnSheet, {.delivery = {.launchIfNeeded = true}});
  EXPECT_EQ(missing, (TarnSuiteCommandResult{false, 1, "", notInstalled, TarnSuiteCommandTransport::unavailable(),
                                             "TarnSheet is not installed."}));

  const fs::path started = home.home() / "started";
  installApp(A::tarnSheet, "touch '" + started.string() + "'\n");
  auto notAllowed = bus.execute(K::sheetOpenFile, A::zivuZove, A::tarnSheet, {.delivery = {.launchIfNeeded = false}});
  EXPECT_EQ(notAllowed.exitCode, 1);
  EXPECT_EQ(notAllowed.stderr, notInstalled);
  EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnSheet)));

  auto launched = bus.execute(K::sheetOpenFile, A::zivuZove, A::tarnSheet,
                              {.delivery = {.payload = "/tmp/a.csv", .launchIfNeeded = true, .bringToFront = true}});
  EXPECT_EQ(launched, (TarnSuiteCommandResult{true, 0, "", "", TarnSuiteCommandTransport::guiLaunch(),
                                              "Dispatched sheetOpenFile to TarnSheet."}));
  // The command is in the file by the time execute returns, so the started app can find its
  // payload there.
  EXPECT_EQ(pending(A::tarnSheet)->payload, "/tmp/a.csv");
  EXPECT_TRUE(waitFor([&] { return fs::exists(started); }));
  // The started app only leaves its mark and ends; once it is gone:
  ASSERT_TRUE(waitFor([] { return !isRunning(A::tarnSheet); }));
  // The wait above matters here: were the app still running, the command could go into its file
  // and this send would return true.
  EXPECT_FALSE(bus.send(K::sheetOpenDemo, A::zivuZove, A::tarnSheet, {.launchIfNeeded = false}));
  EXPECT_TRUE(bus.send(K::sheetOpenDemo, A::zivuZove, A::tarnSheet, {.launchIfNeeded = true}));
}

// A target has one file, so enqueueing replaces what was there, and consuming both returns the
// command and removes it. The empty folder at the end also rules out leftover temporary files.
TEST_F(TarnSuiteCommandBusTest, OnlyTheLatestCommandForATargetSurvives) {
  ASSERT_TRUE(bus.enqueue(envelope(K::ramThawAll, A::tarnRAM)));
  auto second = envelope(K::ramSmartOffload, A::tarnRAM);
  ASSERT_TRUE(bus.enqueue(second));
  auto taken = bus.consumePendingCommand(A::tarnRAM, platform::now(), 25);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, second.id);
  EXPECT_EQ(taken->kind, K::ramSmartOffload);
  EXPECT_FALSE(bus.consumePendingCommand(A::tarnRAM, platform::now(), 25));
  EXPECT_TRUE(fs::is_empty(bus.commandsDirectory()));
}

// The current time is passed in as a fixed value, so the bounds are exact: with a limit of 25,
// commands dated 25 s before or after now are accepted and those 26 s away are not. Peeking leaves
// the file in place, while consuming removes it even when the command is refused, so a stale
// command is dropped for good.
TEST_F(TarnSuiteCommandBusTest, AgeLimitCountsBothWaysAndIncludesItsBound) {
  const auto now = *platform::parseISO8601("2026-03-01T12:00:00Z");
  struct Case {
    std::chrono::seconds offset;
    bool accepted;
  };
  for (const Case c : {Case{-26s, false}, Case{-25s, true}, Case{0s, true}, Case{25s, true}, Case{26s, false}}) {
    ASSERT_TRUE(bus.enqueue(envelope(K::ramThawAll, A::tarnRAM, now + c.offset)));
    EXPECT_EQ(bus.peekPendingCommand(A::tarnRAM, now, 25).has_value(), c.accepted) << c.offset.count();
    EXPECT_TRUE(fs::exists(bus.pendingCommandFile(A::tarnRAM)));
    EXPECT_EQ(bus.consumePendingCommand(A::tarnRAM, now, 25).has_value(), c.accepted) << c.offset.count();
    EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnRAM)));
  }
}

TEST_F(TarnSuiteCommandBusTest, UnreadableOrMisaddressedFilesYieldNothing) {
  const auto now = platform::now();
  auto forRAM = envelope(K::ramThawAll, A::tarnRAM, now);
  std::string fractional = forRAM.encoded();
  fractional.replace(fractional.find("Z\""), 2, ".250Z\"");
  // The first two texts are whole commands addressed to tarnRAM but stored in tarnKill's file, the
  // second with .250 put into its timestamp. The other two hold no command at all.
  const std::string cases[] = {forRAM.encoded(), fractional, "{}", "not json"};
  for (const auto& bytes : cases) {
    writeFile(A::tarnKill, bytes);
    EXPECT_FALSE(bus.peekPendingCommand(A::tarnKill, now, 25)) << bytes;
    EXPECT_TRUE(fs::exists(bus.pendingCommandFile(A::tarnKill)));
    EXPECT_FALSE(bus.consumePendingCommand(A::tarnKill, now, 25)) << bytes;
    EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnKill)));
  }
  EXPECT_FALSE(bus.consumePendingCommand(A::tarnKill, now, 25));  // no file at all
}

TEST_F(TarnSuiteCommandBusTest, CommandFilesOthersCouldHavePlantedAreRefused) {
  const auto now = platform::now();
  // The same fresh, rightly addressed command is used throughout, so what decides below is the
  // file's mode or type and never its contents.
  const std::string bytes = envelope(K::ramThawAll, A::tarnRAM, now).encoded();
  using P = fs::perms;
  writeFile(A::tarnRAM, bytes, P::owner_read | P::owner_write | P::group_read | P::others_read);
  EXPECT_TRUE(bus.peekPendingCommand(A::tarnRAM, now, 25)) << "a plain 0644 file is trusted";

  // The modes are 0620 and 0602. Write permission for anyone but the owner is enough for a
  // refusal, whereas the read permission tried above was not.
  for (P perms : {P::owner_read | P::owner_write | P::group_write, P::owner_read | P::owner_write | P::others_write}) {
    writeFile(A::tarnRAM, bytes, perms);
    EXPECT_FALSE(bus.peekPendingCommand(A::tarnRAM, now, 25));
    EXPECT_FALSE(bus.consumePendingCommand(A::tarnRAM, now, 25));
    EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnRAM)));
  }

  // A link at the file's name is not followed, and what it points at is left alone.
  const fs::path elsewhere = home.home() / "elsewhere.json";
  testsupport::writeText(elsewhere, bytes);
  fs::permissions(elsewhere, P::owner_read | P::owner_write);
  fs::create_symlink(elsewhere, bus.pendingCommandFile(A::tarnRAM));
  EXPECT_FALSE(bus.peekPendingCommand(A::tarnRAM, now, 25));
  // Has to remove the link itself, not just refuse it: mkfifo below fails if anything still exists
  // under that name.
  EXPECT_FALSE(bus.consumePendingCommand(A::tarnRAM, now, 25));
  EXPECT_EQ(testsupport::readText(elsewhere), bytes);

  // A named pipe is no command and does not block the reader.
  ASSERT_EQ(mkfifo(bus.pendingCommandFile(A::tarnRAM).c_str(), 0600), 0);
  // A plain open of a pipe for reading waits until a writer comes, so a reader that did not guard
  // against this would hang the test here.
  EXPECT_FALSE(bus.peekPendingCommand(A::tarnRAM, now, 25));
  EXPECT_FALSE(bus.consumePendingCommand(A::tarnRAM, now, 25));
}

TEST_F(TarnSuiteCommandBusTest, AFileOwnedByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const auto now = platform::now();
  fs::path file = writeFile(A::tarnRAM, envelope(K::ramThawAll, A::tarnRAM, now).encoded());
  // The mode stays 0600 and the command is fresh and rightly addressed, so ownership is the one
  // reason left to refuse it. Root could read the file regardless, so the refusal has to come from
  // a check and not from a failed open.
  ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_FALSE(bus.peekPendingCommand(A::tarnRAM, now, 25));
  EXPECT_FALSE(bus.consumePendingCommand(A::tarnRAM, now, 25));
  EXPECT_FALSE(fs::exists(file));
}

// Four readers race for one file in each of 200 rounds, and exactly one may win. Two winners would
// carry out a command twice, and no winner would lose it, so the two cases are counted apart.
TEST_F(TarnSuiteCommandBusTest, RacingConsumersGetEachCommandAtMostOnce) {
  constexpr int kRounds = 200;
  constexpr int kReaders = 4;
  int duplicated = 0, lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(bus.enqueue(envelope(K::ramThawAll, A::tarnRAM)));
    std::atomic<int> taken{0};
    std::atomic<bool> go{false};
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r)
      readers.emplace_back([&] {
        // Holds the readers back until all of them exist. Otherwise the first could take the
        // command before the last was even started, and there would be no race.
        while (!go) {
        }
        if (bus.consumePendingCommand(A::tarnRAM, platform::now(), 25)) ++taken;
      });
    go = true;
    // Destroying a jthread joins it, so taken is final before it is read below and no reader
    // outlives the locals it refers to.
    readers.clear();
    duplicated += taken > 1;
    lost += taken == 0;
  }
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(lost, 0);
}

TEST_F(TarnSuiteCommandBusTest, SendStartsTheToolAndReturnsAtOnce) {
  const fs::path done = home.home() / "done";
  localTool("tarnram-cli", "sleep 1\ntouch '" + done.string() + "'\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(bus.send(K::ramThawAll, A::zivuZove, A::tarnRAM));
  // The tool needs at least 1 s, so coming back within 500 ms shows that send does not wait for
  // it. Its true result says that the tool was started, not that it succeeded.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_FALSE(fs::exists(done));
  // This wait has to end inside the test body, because the fixture's bus stops the tools it
  // started when it is destroyed.
  EXPECT_TRUE(waitFor([&] { return fs::exists(done); }));
}

TEST_F(TarnSuiteCommandBusTest, SendChecksTheToolOfTheAppThatWouldRunIt) {
  // ramSmartOffload runs TarnRAM's tool whoever it is addressed to. With only the
  // addressee's tool present nothing could run it, so it goes to the addressee's
  // file instead of being reported as started.
  RunningApp running(home.home() / "bin", A::tarnKill);
  const fs::path killRan = home.home() / "kill-ran";
  localTool("tarnkill-cli", "touch '" + killRan.string() + "'\n");
  EXPECT_TRUE(bus.send(K::ramSmartOffload, A::zivuZove, A::tarnKill));
  auto written = pending(A::tarnKill);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->kind, K::ramSmartOffload);

  // And the other way round: the addressee has no tool and does not run, but the
  // app whose tool carries the command has one.
  const fs::path ramRan = home.home() / "ram-ran";
  localTool("tarnram-cli", "touch '" + ramRan.string() + "'\n");
  EXPECT_TRUE(bus.send(K::ramSmartOffload, A::zivuZove, A::tarnWake));
  EXPECT_TRUE(waitFor([&] { return fs::exists(ramRan); }));
  // The addressee's script is in place during both sends, so this one check covers both:
  // tarnKill's tool must not run for a kind that another app's tool carries out.
  EXPECT_FALSE(fs::exists(killRan));
}

// Nothing here offers a tool, a running app or a bundle for these commands, and allowing a launch
// in the last call does not help when there is nothing to launch. The folder must not even be
// created, so a hopeless send leaves no trace.
TEST_F(TarnSuiteCommandBusTest, SendWithNowhereToGoIsFalse) {
  EXPECT_FALSE(bus.send(K::mailSyncNow, A::zivuZove, A::tarnMail));
  EXPECT_FALSE(bus.send(K::ramSmartOffload, A::zivuZove, A::tarnNet));
  EXPECT_FALSE(bus.send(K::ramToggleHUD, A::zivuZove, A::tarnNet, {.launchIfNeeded = true}));
  EXPECT_FALSE(fs::exists(bus.commandsDirectory()));
}

TEST_F(TarnSuiteCommandBusTest, DroppingTheBusStopsToolsItStarted) {
  const fs::path pidFile = home.home() / "tool.pid";
  // exec replaces the shell but keeps its process id, so the number written by echo is that of the
  // sleep itself.
  localTool("tarnram-cli", "echo $$ > '" + pidFile.string() + "'\nexec sleep 30\n");
  auto sender = std::make_unique<TarnSuiteCommandBus>(base);
  ASSERT_TRUE(sender->send(K::ramThawAll, A::zivuZove, A::tarnRAM));
  // The shell creates the file before echo fills it, so existence alone is not enough: stoi would
  // throw on the empty text.
  ASSERT_TRUE(waitFor([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }));
  const pid_t tool = std::stoi(testsupport::readText(pidFile));
  auto started = std::chrono::steady_clock::now();
  sender.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Signal 0 only asks whether the process exists. It still succeeds for a zombie, so the tool
  // must have been reaped as well as stopped by the time reset returns.
  EXPECT_NE(kill(tool, 0), 0) << "the tool still runs";
}

// A result carries two texts: summary follows the interface language, while stderr stays in
// English. The steps go through the ways a command can end: bad pid, target not running, app not
// installed, no tool, delivered, write failed, stopped, and a tool's own failure.
TEST_F(TarnSuiteCommandBusTest, SummariesFollowTheInterfaceLanguageWhileDiagnosticsStayEnglish) {
  testsupport::ScopedEnv turkish("LANGUAGE", "tr");
  testsupport::ScopedEnv locale("LANG", "tr_TR.UTF-8");
  // Stops the test at once if the environment did not switch the language, since the texts below
  // depend on it.
  ASSERT_EQ(TarnLanguage::current(), TarnLanguage::tr);

  auto invalid = bus.execute(K::ramThawAll, A::zivuZove, A::tarnRAM, {.delivery = {.targetPID = 1}});
  EXPECT_EQ(invalid.summary, "Geçersiz hedef süreç kimliği.");
  EXPECT_EQ(invalid.stderr, "Invalid target PID.");

  auto notRunning = bus.execute(K::musicNextTrack, A::zivuZove, A::tarnTerm);
  EXPECT_EQ(notRunning.summary, "TarnTerm CLI bulunamadı ve arka planda çalışmıyor.");
  EXPECT_EQ(notRunning.stderr, "TarnTerm CLI is unavailable and TarnTerm is not running.");

  auto notInstalled = bus.execute(K::sheetOpenFile, A::zivuZove, A::tarnCanvas, {.delivery = {.launchIfNeeded = true}});
  EXPECT_EQ(notInstalled.summary, "TarnCanvas kurulu değil.");

  auto noTool = TarnSuiteCLIBridge::runRawCLI(A::tarnPass, {}, {}, 10);
  EXPECT_EQ(noTool.summary, "TarnPass CLI aracı kurulu değil.");
  EXPECT_EQ(noTool.stderr, "TarnPass CLI binary not found.");

  RunningApp tweak(home.home() / "bin", A::tarnTweak);
  EXPECT_EQ(bus.execute(K::musicNextTrack, A::zivuZove, A::tarnTweak).summary,
            "TarnTweak arka plan işlemine sessizce iletildi.");
  EXPECT_EQ(bus.execute(K::designToggleRuler, A::zivuZove, A::tarnTweak).summary, "TarnTweak uygulamasına iletildi.");

  // The deliveries above created this folder, so it has to go before a file can take its place and
  // make the next write fail.
  fs::remove_all(base / "Commands");
  testsupport::writeText(base / "Commands", "in the way");
  EXPECT_EQ(bus.execute(K::musicNextTrack, A::zivuZove, A::tarnTweak).summary,
            "TarnTweak uygulamasına komut gönderilemedi.");

  localTool("tarnvm", "sleep 10\n");
  // A limit of 0 means no time at all and not unlimited time, so the tool is stopped and the
  // result reads as cancelled.
  auto stopped = bus.execute(K::vmRefresh, A::zivuZove, A::tarnVM, {.timeoutSeconds = 0});
  EXPECT_EQ(stopped.summary, "İşlem iptal edildi.");
  // The fixed fallbacks of the summary rule are English in every language.
  localTool("tarnvm", "exit 4\n");
  // This tool prints nothing, so there is no text to quote and the summary is put together from
  // its name and exit code.
  EXPECT_EQ(bus.execute(K::vmRefresh, A::zivuZove, A::tarnVM).summary, "tarnvm exited with code 4.");
}

}  // namespace

// ---- inside the desktop session: real notices between processes ------------------

namespace {

using testsupport::runMainQueueFor;
using testsupport::runMainQueueUntil;
// Both uses come after an observer is added and before anything is posted for it.
const auto syncWithBus = testsupport::syncWithSessionBus;

class TarnSuiteCommandBusDesktop : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to wait for
  // notices that cannot come. Unlike the first fixture, this one leaves the bus address of the
  // environment as it is.
  void SetUp() override { ASSERT_NE(platform::SessionBus::connection(), nullptr) << "no session bus"; }
  testsupport::IsolatedHome home;
  fs::path base = home.home() / "Telemetry";
  TarnSuiteCommandBus bus{base};
};

// The receiving app of SecondProcessReceivesTheCommandThroughFileAndNotice, run as
// a child copy of this test program under the name "TarnKill".
TESTSUPPORT_CHILD_ENTRY_POINT(ListenAsTarnKill) {
  // The parent sets this variable for the spawn, so both processes build their bus over the same
  // folder and share its command file.
  const char* base = std::getenv("ZZ_TEST_SUITE_BASE");
  ASSERT_NE(base, nullptr);
  TarnSuiteCommandBus receiver{fs::path(base)};
  int handled = 0;
  receiver.startListening(A::tarnKill, [&](const TarnSuiteCommandEnvelope& command) {
    ++handled;
    std::printf("GOT %s %s\n", std::string(platform::rawValue(command.kind)).c_str(),
                command.payload.value_or("-").c_str());
    // Standard output is a pipe here and therefore fully buffered. Without the flush the line
    // would reach the parent only when the child exits, and the parent waits for it before going
    // on.
    std::fflush(stdout);
  });
  syncWithBus();
  // Printed only once the listener is set up. The parent sends nothing before it has read this
  // line, so the command arrives at a process that is already listening.
  std::printf("READY\n");
  std::fflush(stdout);
  ASSERT_TRUE(runMainQueueUntil([&] { return handled > 0; }, 10000ms));
  runMainQueueFor(700ms);  // a second notice must not hand the command out again
  std::printf("HANDLED %d\n", handled);
  std::fflush(stdout);
}

TEST_F(TarnSuiteCommandBusDesktop, SecondProcessReceivesTheCommandThroughFileAndNotice) {
  // The child runs this test program through a link named like the app, which is
  // the name the registry sees it by.
  const fs::path link = home.home() / "bin/TarnKill";
  fs::create_directories(link.parent_path());
  // Reading the link first gives a fixed path to this program. A link to /proc/self/exe itself
  // would mean a different program for each process that follows it.
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), link);
  int fds[2];
  // With O_CLOEXEC neither descriptor passes into the child by itself. The dup2 action below makes
  // standard output a copy without that flag, so it is the child's only hold on the pipe.
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> arguments = testsupport::childEntryArguments("ListenAsTarnKill", link.string());
  char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
  pid_t child = -1;
  {
    // The variable must be in environ while posix_spawn runs, because the child gets its
    // environment from that array. The inner block keeps it from staying set for the rest of the
    // test.
    testsupport::ScopedEnv childBase("ZZ_TEST_SUITE_BASE", base.string());
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv, environ), 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own writing end must be closed, or reading would never meet the end of the pipe
  // if the child died early.
  close(fds[1]);

  std::string output = testsupport::readUntil(fds[0], "READY", 10000ms);
  ASSERT_NE(output.find("READY"), std::string::npos) << output;
  ASSERT_TRUE(isRunning(A::tarnKill));

  auto result =
      bus.execute(K::killToggleQuickHUD, A::zivuZove, A::tarnKill, {.delivery = {.payload = "from the engine"}});
  EXPECT_TRUE(result.succeeded) << result.summary;
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::liveDaemonSilentIPC());
  output += testsupport::readUntil(fds[0], "GOT", 10000ms);
  // A bare notice with no new command behind it. The file was already taken for the first one, so
  // the child must find nothing and its count must stay at 1.
  platform::DistributedNotificationCenter::defaultCenter().post(TarnSuiteCommandBus::notificationName(A::tarnKill));
  output += testsupport::readUntil(fds[0], "HANDLED", 10000ms);
  int status = 0;
  // The child ends by itself after printing its count. Waiting for it here reaps it, so that it
  // does not linger as a zombie.
  waitpid(child, &status, 0);
  close(fds[0]);

  EXPECT_NE(output.find("GOT killToggleQuickHUD from the engine"), std::string::npos) << output;
  EXPECT_NE(output.find("HANDLED 1"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(bus.pendingCommandFile(A::tarnKill)));
}

TEST_F(TarnSuiteCommandBusDesktop, ListenerPicksUpACommandWrittenBeforeItStarted) {
  ASSERT_TRUE(bus.enqueue(TarnSuiteCommandEnvelope{platform::UUID(), platform::now(), A::zivuZove, A::tarnFocus,
                                                   K::focusOpenMiniHUD, std::nullopt, std::nullopt, std::nullopt}));
  std::this_thread::sleep_for(200ms);
  std::vector<K> handled;
  // Nothing is posted between this call and the first check, so the command can only arrive
  // because the listener looks at its file on starting. The later post then checks that the same
  // command is not handed out twice.
  auto token = bus.startListening(A::tarnFocus, [&](const TarnSuiteCommandEnvelope& c) { handled.push_back(c.kind); });
  EXPECT_TRUE(runMainQueueUntil([&] { return !handled.empty(); }, 3000ms));
  platform::DistributedNotificationCenter::defaultCenter().post(TarnSuiteCommandBus::notificationName(A::tarnFocus));
  runMainQueueFor(500ms);
  EXPECT_EQ(handled, std::vector<K>{K::focusOpenMiniHUD});
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TarnSuiteCommandBusDesktop, HeadlessDeliveryPostsTheCommandNotice) {
  RunningApp running(home.home() / "bin", A::tarnPlay);
  int notices = 0;
  // Watches the notice itself instead of the file. Delivery to a running app needs both, because
  // an app that hears nothing has no cue to read its file.
  auto token = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      TarnSuiteCommandBus::notificationName(A::tarnPlay), [&](const platform::Notification& n) {
        EXPECT_EQ(n.object, "");
        ++notices;
      });
  syncWithBus();
  auto result = bus.execute(K::musicTogglePlayPause, A::zivuZove, A::tarnPlay);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(runMainQueueUntil([&] { return notices == 1; }));
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TarnSuiteCommandBusDesktop, ADroppedBusNoLongerTakesCommands) {
  auto listener = std::make_unique<TarnSuiteCommandBus>(base);
  int handled = 0;
  auto token = listener->startListening(A::tarnTask, [&](const TarnSuiteCommandEnvelope&) { ++handled; });
  // Destroying the bus must silence its handler although the token was never removed. The token
  // stays usable afterwards, as removeObserver at the end still takes it.
  listener.reset();
  ASSERT_TRUE(bus.enqueue(TarnSuiteCommandEnvelope{platform::UUID(), platform::now(), A::zivuZove, A::tarnTask,
                                                   K::taskOpenToday, std::nullopt, std::nullopt, std::nullopt}));
  platform::DistributedNotificationCenter::defaultCenter().post(TarnSuiteCommandBus::notificationName(A::tarnTask));
  runMainQueueFor(600ms);
  EXPECT_EQ(handled, 0);
  // The file has to remain too. A listener that skipped its handler but still consumed the command
  // would lose it for whoever listens next.
  EXPECT_TRUE(fs::exists(bus.pendingCommandFile(A::tarnTask)));
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TarnSuiteCommandBusDesktop, DataChangedNoticeReachesItsObserversOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  int calls = 0;
  bool onMain = true;
  auto other = std::make_unique<TarnSuiteCommandBus>(base);
  auto token = other->observeDataChanged(A::zivuZove, [&] {
    ++calls;
    onMain = onMain && std::this_thread::get_id() == mainThread;
  });
  other.reset();  // data-changed observers do not depend on the bus
  int wrongApp = 0;
  // Observes another app on a bus that stays alive, so its count of 0 shows that a notice reaches
  // only the observers of the app it names.
  auto otherToken = bus.observeDataChanged(A::tarnTask, [&] { ++wrongApp; });
  // Posting from a second thread is what gives the thread check its worth: the callback must still
  // run on the main one. Joining before the main queue runs is fine, because the post does not
  // wait for the callback.
  std::thread poster([] { TarnSuiteCLIBridge::postDataChanged(A::zivuZove); });
  poster.join();
  EXPECT_TRUE(runMainQueueUntil([&] { return calls == 1; }));
  // Keeps the queue running for a while after the first call, so that a duplicate or wrongly
  // addressed callback would still be counted.
  runMainQueueFor(200ms);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(wrongApp, 0);
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(otherToken);
}

// Three deliveries separate the two conditions. The HUD kind asks for the front but opens no
// window, and the ports kind opens one but does not ask; neither may activate the app. Only the
// third has both, so the count goes from 0 to 1.
TEST_F(TarnSuiteCommandBusDesktop, OnlyWindowCommandsBringTheRunningAppToTheFront) {
  RunningApp running(home.home() / "bin", A::tarnKill);
  testsupport::ActivatableApplication app(bundleIdentifier(A::tarnKill));
  EXPECT_TRUE(
      bus.execute(K::killToggleQuickHUD, A::zivuZove, A::tarnKill, {.delivery = {.bringToFront = true}}).succeeded);
  EXPECT_TRUE(bus.execute(K::killOpenPorts, A::zivuZove, A::tarnKill, {.delivery = {.bringToFront = false}}).succeeded);
  // Gives a wrong activation time to arrive; checking the count at once could miss it.
  runMainQueueFor(300ms);
  EXPECT_EQ(app.activations(), 0);
  EXPECT_TRUE(bus.execute(K::killOpenPorts, A::zivuZove, A::tarnKill, {.delivery = {.bringToFront = true}}).succeeded);
  EXPECT_TRUE(runMainQueueUntil([&] { return app.activations() == 1; }));
}

// An app that owns its identifier on the session bus runs, whatever its process
// is called; launching it then brings it to the front.
TEST_F(TarnSuiteCommandBusDesktop, AnAppThatOwnsItsBusNameRuns) {
  // Must hold before the name is claimed, or the same question after it would prove nothing.
  EXPECT_FALSE(isRunning(A::tarnWake));
  testsupport::ActivatableApplication app(bundleIdentifier(A::tarnWake));
  EXPECT_TRUE(isRunning(A::tarnWake));
  // No bundle is set up in this home, so launch has to succeed through the owner of the name, and
  // the single activation shows that it did.
  EXPECT_TRUE(launch(A::tarnWake));
  EXPECT_TRUE(runMainQueueUntil([&] { return app.activations() == 1; }));
}

}  // namespace
