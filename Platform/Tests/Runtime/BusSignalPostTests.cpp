#include "Platform/Runtime/BusSignalPost.hpp"

#include "Platform/Runtime/DistributedNotificationCenter.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/MuteBusSocket.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(BusSignalPost, FindsTheSocketOfAUnixAddressOnly) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", home.home().string());
  const std::optional<std::string> none;
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
      {"unix:path=/tmp/dbus-x,guid=0123abcd", "/tmp/dbus-x"},
      {"unix:guid=0123abcd,abstract=/tmp/dbus-y", std::string("\0/tmp/dbus-y", 12)},
      {"unix:path=/tmp/a%20b%2c", "/tmp/a b,"},
      {"unix:path=/tmp/first;unix:path=/tmp/second", "/tmp/first"},
      {"tcp:host=127.0.0.1,port=4000", none},
      {"unix:tmpdir=/tmp", none},
      {"unix:path=/tmp/x%2", none},
      {"unix:path", none},
      {"autolaunch:", none},
  };
  for (const auto& [address, expected] : cases) {
    testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    EXPECT_EQ(sessionBusSocket(), expected) << address;
  }

  // Without an address, the runtime folder's "bus", when there is one.
  testsupport::ScopedEnv unset("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  EXPECT_EQ(sessionBusSocket(), none);
  std::ofstream(home.home() / "bus").put('x');
  EXPECT_EQ(sessionBusSocket(), (home.home() / "bus").string());

  // Without a runtime folder, the cache folder stands in for it.
  testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(sessionBusSocket(), none);
  fs::create_directories(home.cacheHome());
  std::ofstream(home.cacheHome() / "bus").put('x');
  EXPECT_EQ(sessionBusSocket(), (home.cacheHome() / "bus").string());
}

// Something that is not a bus: nothing listens, or the peer does not speak D-Bus.
TEST(BusSignalPost, ASocketThatIsNoBusTakesNothing) {
  testsupport::IsolatedHome home;
  const BusSignal signal{.path = "/a", .interface = "a.b", .member = "C", .first = "x", .second = ""};
  EXPECT_EQ(postBusSignal((home.home() / "nothing").string(), signal), BusSignalPosting::refused);

  const auto sockets = testsupport::TempDir::forSockets();
  const fs::path socketPath = sockets / "mute";
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::strncpy(where.sun_path, socketPath.c_str(), sizeof where.sun_path - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  std::jthread refuser([server] {
    const int peer = ::accept(server, nullptr, nullptr);
    char buffer[256];
    (void)::read(peer, buffer, sizeof buffer);
    const char refusal[] = "REJECTED EXTERNAL\r\n";
    (void)::write(peer, refusal, sizeof refusal - 1);
    ::close(peer);
  });
  EXPECT_EQ(postBusSignal(socketPath.string(), signal), BusSignalPosting::refused);
  refuser.join();
  ::close(server);
}

// A bus that does not answer is given up after the time limit, as unanswered
// (so no other way is tried); a stop ends the wait sooner.
TEST(BusSignalPost, ABusThatDoesNotAnswerIsGivenUpInTime) {
  testsupport::IsolatedHome home;
  const auto sockets = testsupport::TempDir::forSockets();
  const fs::path path = sockets / "mute";
  testsupport::MuteBusSocket bus(path);
  const BusSignal signal{.path = "/a", .interface = "a.b", .member = "C", .first = "x", .second = ""};

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(postBusSignal(path.string(), signal), BusSignalPosting::unanswered);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, busAnswerLimit - 100ms);
  EXPECT_EQ(bus.accepted(), 1);

  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(postBusSignal(path.string(), signal, stop.get_token()), BusSignalPosting::unanswered);
  took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, busAnswerLimit);
}

// Posting to a session bus that does not answer ends within the time limit, and
// tries no other way (GIO would wait as long); a stop ends it sooner.
TEST(BusSignalPost, PostingToABusThatDoesNotAnswerEndsInTime) {
  testsupport::IsolatedHome home;
  const auto sockets = testsupport::TempDir::forSockets();
  const fs::path path = sockets / "mute";
  testsupport::MuteBusSocket bus(path);
  testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.string());
  auto& center = DistributedNotificationCenter::defaultCenter();

  auto started = std::chrono::steady_clock::now();
  center.post("test.platform.mute", "object");
  EXPECT_GE(std::chrono::steady_clock::now() - started, busAnswerLimit - 100ms);
  EXPECT_EQ(bus.accepted(), 1);

  std::stop_source stop;
  stop.request_stop();
  started = std::chrono::steady_clock::now();
  center.post("test.platform.mute", "object", stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, busAnswerLimit);
  EXPECT_EQ(bus.accepted(), 1);
}

// The connection GIO makes to a bus that does not answer is given up after the
// time limit: there is no session bus then.
TEST(BusSignalPost, AConnectionToABusThatDoesNotAnswerIsNone) {
  testsupport::IsolatedHome home;
  const auto sockets = testsupport::TempDir::forSockets();
  const fs::path path = sockets / "mute";
  testsupport::MuteBusSocket bus(path);
  testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.string());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(SessionBus::connection(), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - started, busAnswerLimit - 100ms);
  EXPECT_GE(bus.accepted(), 1);
}

// Posted straight over the socket of the session's bus, a signal reaches an
// observer on another connection, arguments intact, before the post returns.
TEST(BusSignalPostDesktop, ASignalPostedOverTheSocketReachesObservers) {
  const auto socket = sessionBusSocket();
  ASSERT_TRUE(socket) << "the desktop session has a bus on a Unix socket";
  auto& center = DistributedNotificationCenter::defaultCenter();
  const std::string name = "test.platform.direct." + std::to_string(getpid());
  std::vector<Notification> received;
  const auto token = center.addObserver(name, [&](const Notification& n) { received.push_back(n); });
  testsupport::syncWithSessionBus();

  const std::string object =
      "\xC3\x87"
      "al\xC4\xB1\xC5\x9F"
      "ma \xF0\x9F\x98\x80 \"quoted\" ;,=%";
  for (const std::string& sent : {object, std::string()}) {
    ASSERT_EQ(postBusSignal(*socket, {.path = DistributedNotificationCenter::signalPath,
                                      .interface = DistributedNotificationCenter::signalInterface,
                                      .member = DistributedNotificationCenter::signalMember,
                                      .first = name,
                                      .second = sent}),
              BusSignalPosting::posted);
  }
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return received.size() == 2; }, 10000ms));
  EXPECT_EQ(received[0].name, name);
  EXPECT_EQ(received[0].object, object);
  EXPECT_EQ(received[1].object, "");
  center.removeObserver(token);
}

}  // namespace
}  // namespace platform
