/*
 * Tests registering system-wide hot keys and delivering their presses to handlers. The first tests
 * only set environment variables and compare refusal messages, so they need no display. The
 * desktop tests send real key strokes through xdotool, then run the main queue until the handlers
 * have recorded what is expected. The handler and key objects are kept in locals because resetting
 * one withdraws it. The last test starts an X server of its own and takes it away.
 */
#include "Platform/Input/GlobalHotKeys.hpp"

#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/OtherXClient.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform::GlobalHotKeys {
namespace {

using namespace std::chrono_literals;

// Command plus Control as a Carbon mask, matching the ctrl+super that xdotool presses below.
constexpr std::uint32_t commandControl = 256 | 4096;
constexpr HotKeyID testID{.signature = fourCharCode("TEST"), .id = 7};

// Turns the outcome into text, so an unexpected success shows up as "registered" in the failed
// comparison.
std::string refusal(std::uint32_t keyCode, std::uint32_t modifiers) {
  try {
    registerHotKey(keyCode, modifiers, testID);
  } catch (const HotKeyRefused& refused) {
    return refused.what();
  }
  return "registered";
}

TEST(GlobalHotKeys, FourCharCodesPutTheFirstCharacterHighest) { EXPECT_EQ(fourCharCode("TARN"), 0x5441524Eu); }

TEST(GlobalHotKeys, RefusesWhatItCannotGrabAndSaysWhy) {
  // Both Wayland variables are cleared first, or the surrounding session could bring the Wayland
  // refusal in place of the DISPLAY messages.
  testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  testsupport::ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
  {
    testsupport::ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_EQ(refusal(0x28, 768), "No X display: DISPLAY is not set.");
    // The combination is checked before any display is needed.
    EXPECT_EQ(refusal(0x34, 768), "Unknown key code 52.");
    // 768 | 1024 is 1792, the decimal number the message shows.
    EXPECT_EQ(refusal(0x28, 768 | 1024), "Unknown modifier mask 1792.");
  }
  testsupport::ScopedEnv display("DISPLAY", ":987");
  EXPECT_EQ(refusal(0x28, 768), "Cannot open the X display ':987'.");
  {
    // DISPLAY still names a server that cannot be opened, so getting this message shows that the
    // Wayland check comes before the attempt to connect.
    testsupport::ScopedEnv on("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(refusal(0x28, 768), "A Wayland session does not let a program grab keys of other programs.");
  }
  // WAYLAND_DISPLAY is unset again when the block above ends, so the session type alone must be
  // enough for the refusal.
  testsupport::ScopedEnv on("XDG_SESSION_TYPE", "wayland");
  EXPECT_EQ(refusal(0x28, 768), "A Wayland session does not let a program grab keys of other programs.");
}

// ---- on the desktop session's X display ---------------------------------------

class GlobalHotKeysDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs scripts/desktop-session --x11";
  }

  // Installs a handler that counts the presses of `testID`.
  std::unique_ptr<InstalledHandler> countPresses(int& presses) {
    // The counter is captured by reference and must outlive the handler, which is why callers
    // declare presses first.
    return installEventHandler([&presses](const HotKeyEvent& event) {
      if (!(event.id == testID)) return EventStatus::notHandled;
      ++presses;
      return EventStatus::handled;
    });
  }
};

TEST_F(GlobalHotKeysDesktop, CapsLockAndNumLockDoNotHideTheHotKey) {
  int presses = 0;
  auto handler = countPresses(presses);
  auto key = registerHotKey(0x04 /* h */, commandControl, testID);

  // Each toggle adds to the state left by the ones before it, so four rounds cover the four lock
  // combinations, provided both locks start off.
  const char* toggles[] = {"", "Num_Lock", "Caps_Lock", "Num_Lock"};  // none, num, num+caps, caps
  int expected = 0;
  for (const char* toggle : toggles) {
    if (*toggle != '\0') {
      ASSERT_TRUE(testsupport::xdotool(std::string("key ") + toggle));
    }
    ASSERT_TRUE(testsupport::xdotool("key ctrl+super+h"));
    ++expected;
    // Waiting for the exact count in each round ties a missed press to the lock state that caused
    // it.
    EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return presses == expected; })) << "after " << toggle;
  }
  // Num Lock was pressed twice and is back where it began; Caps Lock was pressed once and needs
  // this second press.
  ASSERT_TRUE(testsupport::xdotool("key Caps_Lock"));
}

TEST_F(GlobalHotKeysDesktop, HoldingTheKeyDownCountsAsOnePress) {
  int presses = 0;
  auto handler = countPresses(presses);
  auto key = registerHotKey(0x05 /* g */, commandControl, testID);
  // Long enough for the server's key repeat to start (it waits 660 ms by default).
  ASSERT_TRUE(testsupport::xdotool("keydown ctrl+super+g sleep 1.5 keyup g keyup ctrl+super"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return presses > 0; }));
  // The first press has already arrived. The extra time lets a wrongly counted repeat show up
  // before the total is checked.
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(presses, 1);

  ASSERT_TRUE(testsupport::xdotool("key ctrl+super+g"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return presses == 2; }));
}

TEST_F(GlobalHotKeysDesktop, AHotKeyWhoseReleaseWentElsewhereStillFiresNextTime) {
  int first = 0, second = 0;
  const HotKeyID firstID{.signature = testID.signature, .id = 1}, secondID{.signature = testID.signature, .id = 2};
  auto handler = installEventHandler([&](const HotKeyEvent& event) {
    ++(event.id == firstID ? first : second);
    return EventStatus::handled;
  });
  auto firstKey = registerHotKey(0x22 /* i */, commandControl, firstID);
  auto secondKey = registerHotKey(0x26 /* j */, commandControl, secondID);
  // j is pressed while the press of i holds the keyboard, and released after i,
  // when the keyboard is no longer this program's: its release goes elsewhere.
  ASSERT_TRUE(testsupport::xdotool("keydown ctrl+super+i keydown j keyup i keyup j keyup ctrl+super"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return first == 1 && second == 1; }));
  // If j were still taken as held down, this press would pass for a key repeat and second would
  // stay at 1.
  ASSERT_TRUE(testsupport::xdotool("sleep 1 key ctrl+super+j"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return second == 2; }));
  EXPECT_EQ(first, 1);
}

TEST_F(GlobalHotKeysDesktop, AnEventGoesToTheNewestHandlerThatTakesIt) {
  std::vector<std::string> calls;
  auto older = installEventHandler([&](const HotKeyEvent&) {
    calls.push_back("older");
    return EventStatus::handled;
  });
  auto passing = installEventHandler([&](const HotKeyEvent&) {
    calls.push_back("passing");
    return EventStatus::notHandled;
  });
  auto removed = installEventHandler([&](const HotKeyEvent&) {
    calls.push_back("removed");
    return EventStatus::handled;
  });
  removed.reset();
  auto key = registerHotKey(0x03 /* f */, commandControl, testID);
  ASSERT_TRUE(testsupport::xdotool("key ctrl+super+f"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return calls.size() == 2; }));
  // The newest handler is asked first and declines, so the event moves on to the older one. The
  // removed handler, newer than both, must not appear.
  EXPECT_EQ(calls, (std::vector<std::string>{"passing", "older"}));
}

// The server goes away while a hot key is held: the program carries on, and
// later registrations are refused until a display can be reached again. Run in a
// fresh process of its own, whose only X connection is to a server of its own.
TEST_F(GlobalHotKeysDesktop, ALostDisplayDoesNotEndTheProgram) {
  // The threadsafe style runs the test program anew for the death test, which gives the scenario
  // its fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto scenario = [] {
    // Xvfb picks a free display and writes its number to the descriptor given with -displayfd, so
    // this pipe both names the display and tells when it is ready. Exit codes 10, 11 and 12 show
    // which step failed.
    int ready[2];
    if (pipe(ready) != 0) std::_Exit(10);
    const pid_t server = fork();
    if (server == 0) {
      close(ready[0]);
      execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(ready[1]).c_str(), "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    // With the parent's copy of the write end closed, the pipe reaches its end if the server dies
    // before it reports.
    close(ready[1]);
    std::string number = testsupport::readUntil(ready[0], "\n", 10s);
    if (number.empty()) std::_Exit(11);
    // Cuts the line end and adds the colon: "99\n" becomes ":99".
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    auto key = registerHotKey(0x28, 768, testID);

    kill(server, SIGTERM);
    // Waiting for the server to exit makes sure it is gone before the queue runs and has to cope
    // with the loss.
    waitpid(server, nullptr, 0);
    testsupport::runMainQueueFor(500ms);
    try {
      // A different key code from the one still held, so the refusal cannot come from a repeated
      // combination.
      registerHotKey(0x25, 768, testID);
      std::_Exit(12);
    } catch (const HotKeyRefused&) {
    }
    // Giving up a key whose display is gone must also leave the program running.
    key.reset();
    // Unlike _Exit, exit runs exit handlers and static destructors, so these too have to get
    // through with the display lost.
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform::GlobalHotKeys
