/*
 * Checks that TarnGlobalHotkeyManager claims key combinations from the X server and runs the right
 * action for a press. The first tests need no display; the desktop ones are skipped without one
 * and use real key presses sent by xdotool. A press arrives as an X event, passes through the
 * installed handlers from newest to oldest, and the manager then posts its action to the main
 * queue, so a test must run that queue before looking at the result. A second X client stands for
 * another program that competes for the same combinations.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/System/TarnGlobalHotkeyManager.hpp"

#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/OtherXClient.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <glib.h>
#include <gtest/gtest.h>
// After GoogleTest, whose own names X's macros (None) would replace.
#include <X11/X.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

using namespace tarnkit;
using namespace std::chrono_literals;

namespace {

using D = TarnHotkeyDescriptor;

// Mac virtual key codes of the keys these tests press.
constexpr std::uint32_t keyJ = 0x26, keyK = 0x28, keyL = 0x25, keyO = 0x1F, keyP = 0x23, keyW = 0x0D;
constexpr std::uint32_t key1 = 0x12, key2 = 0x13, keyF6 = 0x61, keyF7 = 0x62, keyF8 = 0x64, keyF9 = 0x65;
constexpr std::uint32_t cmdControl = D::commandModifier | D::controlModifier;
// The control and option keys arrive on X as ControlMask and Mod1Mask, and xdotool calls them ctrl
// and alt; command is Mod4Mask and super.
constexpr std::uint32_t controlOption = D::controlModifier | D::optionModifier;

TEST(TarnHotkeyDescriptor, CodesAsKeyCodeAndCarbonModifiers) {
  // In Carbon's numbering command is 256, shift 512 and option 2048, hence 256 + 512 = 768 and 256
  // + 2048 = 2304.
  EXPECT_EQ(D::cmdShiftFlag, 768u);
  EXPECT_EQ(D::cmdOptionFlag, 2304u);
  const D descriptor{.keyCode = keyK, .carbonModifiers = D::cmdShiftFlag};
  EXPECT_EQ(descriptor.toJSON(), platform::parseJson(R"({"keyCode":40,"carbonModifiers":768})"));
  EXPECT_EQ(D::fromJSON(descriptor.toJSON()), descriptor);
  // Both fields are required and unsigned: a missing modifier value and a key code of -1 are
  // refused, not replaced by a default.
  EXPECT_THROW(D::fromJSON(platform::parseJson(R"({"keyCode":40})")), platform::JsonDecodeError);
  EXPECT_THROW(D::fromJSON(platform::parseJson(R"({"keyCode":-1,"carbonModifiers":0})")), platform::JsonDecodeError);

  // Three entries leave two. The equal pair collapses, while the third has the same key and
  // differs in its modifiers alone, so equality must cover both fields.
  std::unordered_set<D> set{descriptor, descriptor, D{.keyCode = keyK, .carbonModifiers = D::cmdOptionFlag}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(TarnGlobalHotkeyManager, EveryRegistrationIsRefusedWithoutAnXDisplay) {
  // One manager made beforehand serves both cases, so the refusal has to come from the environment
  // at the moment of registering. In the second case a display is named, but the Wayland session
  // still rules the hot key out.
  TarnGlobalHotkeyManager manager;
  {
    testsupport::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    EXPECT_EQ(manager.registerHotkey({.keyCode = keyK, .carbonModifiers = D::cmdShiftFlag}, [] {}), std::nullopt);
  }
  {
    testsupport::ScopedEnv display("DISPLAY", ":0");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(manager.registerHotkey({.keyCode = keyK, .carbonModifiers = D::cmdShiftFlag}, [] {}), std::nullopt);
  }
}

// ---- on the desktop session's X display ---------------------------------------

class TarnGlobalHotkeyManagerDesktop : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs scripts/desktop-session --x11";
  }
};

// Counts the runs of an action and where they happened.
struct ActionProbe {
  // The count and both flags build up over the runs. A single run on a wrong thread or inside the
  // event source leaves its mark for good, so later correct runs cannot hide it.
  int runs = 0;
  bool onMainThread = true;
  bool insideEventDispatch = false;

  // The action holds a pointer to this probe, so the probe must still exist whenever the action
  // runs. The main thread is taken to be the one that calls this method.
  TarnGlobalHotkeyManager::Action action() {
    return [this, main = std::this_thread::get_id()] {
      ++runs;
      onMainThread = onMainThread && std::this_thread::get_id() == main;
      // GLib names the source being dispatched on this thread, or gives null outside a dispatch.
      // Seeing the hot-key source here would mean that the action ran within the X event handler
      // instead of from the queue.
      GSource* source = g_main_current_source();
      const char* name = source != nullptr ? g_source_get_name(source) : nullptr;
      insideEventDispatch = insideEventDispatch || (name != nullptr && std::string(name) == "X11 hot keys");
    };
  }
};

TEST_F(TarnGlobalHotkeyManagerDesktop, PressingTheCombinationRunsItsActionOnceOnTheMainQueue) {
  TarnGlobalHotkeyManager manager;
  ActionProbe probe;
  auto id = manager.registerHotkey({.keyCode = keyK, .carbonModifiers = D::cmdShiftFlag}, probe.action());
  ASSERT_EQ(id, 1u);

  ASSERT_TRUE(testsupport::xdotool("key super+shift+k"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return probe.runs > 0; }));
  // The wait above ends at the first run; this extra time gives a wrongly repeated run the chance
  // to show.
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_TRUE(probe.onMainThread);
  EXPECT_FALSE(probe.insideEventDispatch);

  // The same key with other modifiers is not the hot key.
  ASSERT_TRUE(testsupport::xdotool("key super+k shift+k ctrl+super+shift+k"));
  // Nothing signals that a press was ignored, so the queue is run for a fixed time before the
  // count is compared.
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(TarnGlobalHotkeyManagerDesktop, IdsStartAtOneAndAreNeverReused) {
  testsupport::OtherXClient other;
  ASSERT_TRUE(other.grab("F7", ControlMask | ShiftMask));
  TarnGlobalHotkeyManager manager;
  auto reg = [&](std::uint32_t key, std::uint32_t modifiers) {
    return manager.registerHotkey({.keyCode = key, .carbonModifiers = modifiers}, [] {});
  };
  constexpr std::uint32_t controlShift = D::controlModifier | D::shiftModifier;
  EXPECT_EQ(reg(keyF6, D::cmdShiftFlag), 1u);
  EXPECT_EQ(reg(keyF7, controlShift), std::nullopt) << "held by another program";
  EXPECT_EQ(reg(0x34, D::cmdShiftFlag), std::nullopt) << "a key code that names no key";
  EXPECT_EQ(reg(keyF8, D::cmdShiftFlag | 1024), std::nullopt) << "Caps Lock is no hot-key modifier";
  EXPECT_EQ(reg(keyF6, D::cmdShiftFlag), std::nullopt) << "held by this program already";
  // A refused attempt uses up a number as well. F6 took 1, the four refusals took 2 to 5, and so
  // F9 gets 6. Emptying the manager does not restart the count, which is why the next one is 7.
  EXPECT_EQ(reg(keyF9, D::cmdShiftFlag), 6u);

  manager.unregister(999);  // never returned: nothing happens
  manager.unregisterAll();
  EXPECT_EQ(reg(keyF6, D::cmdShiftFlag), 7u);

  // The combination with an unknown modifier bit was not grabbed as the known rest.
  EXPECT_TRUE(other.grab("F8", Mod4Mask | ShiftMask));
}

TEST_F(TarnGlobalHotkeyManagerDesktop, ACombinationAnotherProgramHoldsIsRefusedUntilItLetsGo) {
  testsupport::OtherXClient other;
  ASSERT_TRUE(other.grab("j", ControlMask | Mod1Mask));
  TarnGlobalHotkeyManager manager;
  // X grants a key with given modifiers to one client at a time, so the refusal lasts as long as
  // the other grab. The same manager succeeds afterwards without being rebuilt.
  EXPECT_EQ(manager.registerHotkey({.keyCode = keyJ, .carbonModifiers = controlOption}, [] {}), std::nullopt);
  other.ungrab("j", ControlMask | Mod1Mask);
  EXPECT_TRUE(manager.registerHotkey({.keyCode = keyJ, .carbonModifiers = controlOption}, [] {}));
}

TEST_F(TarnGlobalHotkeyManagerDesktop, UnregisteringReleasesTheCombinationForOtherPrograms) {
  testsupport::OtherXClient other;
  TarnGlobalHotkeyManager manager;
  ActionProbe probe;
  auto id = manager.registerHotkey({.keyCode = keyL, .carbonModifiers = controlOption}, probe.action());
  ASSERT_TRUE(id);
  // The other client's failure is the proof that the manager really holds the combination on the
  // server.
  EXPECT_FALSE(other.grab("l", ControlMask | Mod1Mask));

  manager.unregister(*id);
  EXPECT_TRUE(other.grab("l", ControlMask | Mod1Mask));
  // Let go again before the press below; otherwise the other client's grab would take the key, and
  // a count of zero would say nothing about the manager.
  other.ungrab("l", ControlMask | Mod1Mask);

  ASSERT_TRUE(testsupport::xdotool("key ctrl+alt+l"));
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(probe.runs, 0);

  // unregisterAll and the end of the manager let go as well.
  ASSERT_TRUE(manager.registerHotkey({.keyCode = keyL, .carbonModifiers = controlOption}, [] {}));
  manager.unregisterAll();
  EXPECT_TRUE(other.grab("l", ControlMask | Mod1Mask));
  // Has to be released, or the registration by shortLived would be refused.
  other.ungrab("l", ControlMask | Mod1Mask);
  {
    // The scope ends the manager with its hot key still registered, so the release has to come
    // from its destructor.
    TarnGlobalHotkeyManager shortLived;
    ASSERT_TRUE(shortLived.registerHotkey({.keyCode = keyL, .carbonModifiers = controlOption}, [] {}));
  }
  EXPECT_TRUE(other.grab("l", ControlMask | Mod1Mask));
}

TEST_F(TarnGlobalHotkeyManagerDesktop, AHotKeyOfAnotherSignatureIsPassedOn) {
  namespace hotkeys = platform::GlobalHotKeys;
  std::vector<hotkeys::HotKeyID> seenByOther;
  auto otherHandler = hotkeys::installEventHandler([&](const hotkeys::HotKeyEvent& event) {
    seenByOther.push_back(event.id);
    return hotkeys::EventStatus::handled;
  });
  // Uses the number 1 on purpose, which is also the manager's first id. A manager that compared
  // the number and not the signature would run its own action for this key.
  const hotkeys::HotKeyID otherID{.signature = hotkeys::fourCharCode("OTHR"), .id = 1};
  auto otherKey = hotkeys::registerHotKey(keyP, D::cmdOptionFlag, otherID);

  TarnGlobalHotkeyManager manager;  // its handler is newer, so it is asked first
  ActionProbe probe;
  ASSERT_EQ(manager.registerHotkey({.keyCode = keyO, .carbonModifiers = D::cmdOptionFlag}, probe.action()), 1u);

  ASSERT_TRUE(testsupport::xdotool("key super+alt+p"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return !seenByOther.empty(); }));
  ASSERT_TRUE(testsupport::xdotool("key super+alt+o"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return probe.runs > 0; }));
  testsupport::runMainQueueFor(200ms);
  // Exactly one event reached the older handler: the P press was passed on to it, and the O press
  // stopped at the manager.
  ASSERT_EQ(seenByOther.size(), 1u);
  EXPECT_EQ(seenByOther[0], otherID);
  EXPECT_EQ(probe.runs, 1);
}

TEST_F(TarnGlobalHotkeyManagerDesktop, TwoManagersEachRunOnlyTheirOwnActions) {
  TarnGlobalHotkeyManager first, second;
  ActionProbe firstProbe, secondProbe;
  // Both managers give out the id 1, so a press must be matched to its manager by more than that
  // number.
  ASSERT_EQ(first.registerHotkey({.keyCode = key1, .carbonModifiers = cmdControl}, firstProbe.action()), 1u);
  ASSERT_EQ(second.registerHotkey({.keyCode = key2, .carbonModifiers = cmdControl}, secondProbe.action()), 1u);

  ASSERT_TRUE(testsupport::xdotool("key ctrl+super+1"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return firstProbe.runs > 0; }));
  ASSERT_TRUE(testsupport::xdotool("key ctrl+super+2"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return secondProbe.runs > 0; }));
  testsupport::runMainQueueFor(200ms);
  EXPECT_EQ(firstProbe.runs, 1);
  EXPECT_EQ(secondProbe.runs, 1);
}

TEST_F(TarnGlobalHotkeyManagerDesktop, APressStillQueuedWhenTheManagerEndsRunsNothing) {
  namespace hotkeys = platform::GlobalHotKeys;
  // Held by pointer so that the test can end the manager at a chosen moment, between the event and
  // the run of its action.
  auto manager = std::make_unique<TarnGlobalHotkeyManager>();
  ActionProbe probe;
  ASSERT_TRUE(manager->registerHotkey({.keyCode = keyW, .carbonModifiers = D::cmdShiftFlag}, probe.action()));
  // A newer handler that only watches: it sees the press first, then the manager
  // posts its action; the manager ends before the main queue gets to it.
  bool pressed = false;
  // Answering notHandled lets the press travel on to the manager's older handler. With handled the
  // action would never be posted, and the test would pass without testing anything.
  auto watcher = hotkeys::installEventHandler([&](const hotkeys::HotKeyEvent&) {
    pressed = true;
    return hotkeys::EventStatus::notHandled;
  });
  ASSERT_TRUE(testsupport::xdotool("key super+shift+w"));
  while (!pressed) g_main_context_iteration(nullptr, TRUE);
  manager.reset();
  // Gives the posted action its turn on the queue; it must notice that its manager is gone.
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(probe.runs, 0);
}

}  // namespace
