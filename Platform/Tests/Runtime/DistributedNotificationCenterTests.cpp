/*
 * Exercises notifications that travel over the session bus, first with no bus to reach, then
 * between two processes and within one. The cross-process test starts a copy of this program as
 * listener, waits for its READY line, posts, and reads back over a pipe what arrived. Handlers run
 * on the main queue, so a test must serve that queue before it can see a delivery, and it lets the
 * observer be registered before it posts.
 */
#include "Platform/Runtime/DistributedNotificationCenter.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

using testsupport::runMainQueueUntil;

TEST(DistributedNotificationCenter, PostingWithoutSessionBusDoesNothingAndNeverFails) {
  testsupport::IsolatedHome home;
  // The socket path lies in the fresh temporary home where nothing was created, so connecting has
  // no chance of reaching a real desktop bus.
  testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.home() / "no-bus-here").string());
  auto& center = DistributedNotificationCenter::defaultCenter();
  int calls = 0;
  auto token = center.addObserver("test.platform.nobus", [&](const Notification&) { ++calls; });

  auto started = std::chrono::steady_clock::now();
  center.post("test.platform.nobus", "object");
  center.post("test.platform.nobus");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  // Runs whatever the posts might have queued, so a count of zero means no delivery was waiting.
  MainQueue::drain();
  EXPECT_EQ(calls, 0);
  center.removeObserver(token);
  center.removeObserver(token);  // a second removal is ignored
}

// The listener half of the cross-process test, run in a child copy of this test
// program: it observes one name, says READY once the bus knows its match rule,
// prints what arrives on the main queue and exits.
TESTSUPPORT_CHILD_ENTRY_POINT(ListenForOneNotice) {
  const char* name = std::getenv("ZZ_TEST_LISTEN_NAME");
  ASSERT_NE(name, nullptr);
  const auto mainThread = std::this_thread::get_id();
  std::string received;
  bool onMainThread = false;
  DistributedNotificationCenter::defaultCenter().addObserver(name, [&](const Notification& n) {
    received = n.name + "|" + n.object;
    onMainThread = std::this_thread::get_id() == mainThread;
  });
  // The bus handles one connection's messages in order, so once it has answered
  // a call the match rule sent before it is in place.
  GVariant* reply = g_dbus_connection_call_sync(SessionBus::connection(), "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  std::printf("READY\n");
  std::fflush(stdout);
  // The handler runs inside this wait, on this thread, so the captured locals need no lock. One
  // notice is enough to end it.
  ASSERT_TRUE(runMainQueueUntil([&] { return !received.empty(); }, 10000ms));
  std::printf("GOT %s %s\n", received.c_str(), onMainThread ? "main" : "other");
  std::fflush(stdout);
}

// A failed start leaves pid at -1, which callers test before using the rest. The reader owns out
// and has to close it.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

// Starts this test program again at the listener entry point with its standard output sent into a
// pipe, and returns the pid and the read end. The name to observe travels in the environment.
Child spawnListener(const std::string& name) {
  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the child. The copy made by dup2 on
  // standard output loses that flag and survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> arguments = testsupport::childEntryArguments("ListenForOneNotice");
  char* argv[] = {arguments[0].data(), arguments[1].data(), nullptr};
  // Has to be set before the spawn, which passes on environ as it is then; it is undone when this
  // function returns.
  testsupport::ScopedEnv env("ZZ_TEST_LISTEN_NAME", name);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv, environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, the child holds the last one, so a read sees end of file
  // once the child exits instead of waiting on.
  close(fds[1]);
  child.out = fds[0];
  return child;
}

TEST(DistributedNotificationCenterDesktop, ReachesObserverInAnotherProcess) {
  const std::string name = "test.platform.crossprocess." + std::to_string(getpid());
  Child child = spawnListener(name);
  ASSERT_GT(child.pid, 0);
  std::string output = testsupport::readUntil(child.out, "READY", 10000ms);
  ASSERT_NE(output.find("READY"), std::string::npos) << output;

  // Shares its beginning with the observed name and goes out first, so a listener that matched by
  // prefix could pick up "wrong" instead.
  DistributedNotificationCenter::defaultCenter().post(name + ".other", "wrong");
  DistributedNotificationCenter::defaultCenter().post(name, "with object");
  // The newline after READY may still be in the pipe, in which case this read ends on it alone.
  // The next one carries on to the end of the GOT line.
  output += testsupport::readUntil(child.out, "\n", 10000ms);
  output += testsupport::readUntil(child.out, "main\n", 2000ms);
  int status = 0;
  // Reaps the child and gets its exit status, which also reports a failed assertion in the
  // listener.
  waitpid(child.pid, &status, 0);
  close(child.out);

  EXPECT_NE(output.find("GOT " + name + "|with object main"), std::string::npos) << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

TEST(DistributedNotificationCenterDesktop, ObserverInPostingProcessIsCalledOnMainQueueUntilRemoved) {
  auto& center = DistributedNotificationCenter::defaultCenter();
  const std::string name = "test.platform.local." + std::to_string(getpid());
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::string> objects;
  bool allOnMain = true;

  DistributedNotificationCenter::Token token = 0;
  // Registering and posting both happen off the main thread, to show that delivery depends on
  // neither. The join comes before token is read here.
  std::thread registering([&] {
    token = center.addObserver(name, [&](const Notification& n) {
      objects.push_back(n.object);
      allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
    });
  });
  registering.join();

  std::thread posting([&] { center.post(name, "first"); });
  posting.join();
  center.post(name);
  ASSERT_TRUE(runMainQueueUntil([&] { return objects.size() == 2; }));
  EXPECT_EQ(objects, (std::vector<std::string>{"first", ""}));
  EXPECT_TRUE(allOnMain);

  center.removeObserver(token);
  center.post(name, "after removal");
  // A notice to a second observer shows that the removed one had its chance.
  bool sentinel = false;
  auto second = center.addObserver(name + ".sentinel", [&](const Notification&) { sentinel = true; });
  center.post(name + ".sentinel");
  ASSERT_TRUE(runMainQueueUntil([&] { return sentinel; }));
  EXPECT_EQ(objects.size(), 2u);
  center.removeObserver(second);
}

}  // namespace
}  // namespace platform
