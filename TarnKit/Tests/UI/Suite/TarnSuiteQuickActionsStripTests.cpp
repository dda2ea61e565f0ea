/*
 * Checks the row of quick action chips in two stages: first as plain data, where inputs and a
 * reachability predicate go in and an ordered list of numbered chips comes out, then as a live
 * widget that is clicked. The data tests also pin the feedback sentences for executed and sent
 * commands. The widget tests run on a fixture that supplies the command bus, an isolated home and
 * stub tools or apps, so a click can be followed to a tool's output or to a pending command. Stubs
 * have to be in place before a strip that looks for siblings on disk is built.
 */
#include "TarnKit/UI/Suite/TarnSuiteQuickActionsStrip.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Suite/TarnSuiteCommandFeedback.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include "SuiteViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <set>
#include <thread>

using namespace tarnkit;
namespace fs = std::filesystem;
using A = TarnSuiteApp;
using K = TarnSuiteCommandKind;

namespace {

// The set is moved into the closure, so the predicate owns its data and stays valid after a
// temporary such as the one in reachable({}) is gone.
auto reachable(std::set<A> apps) {
  return [apps = std::move(apps)](A app) { return apps.contains(app); };
}
// The three siblings that own chips. The app zivuZove is left out because it appears here just as
// a host.
const std::set<A> all{A::tarnRAM, A::tarnKill, A::tarnPulse};

// Reducing the chips to their numbers lets one vector comparison check which chips are present and
// in what order.
std::vector<int> numbers(const std::vector<TarnQuickActionChip>& chips) {
  std::vector<int> result;
  for (const auto& chip : chips) result.push_back(chip.number);
  return result;
}

TarnVirtualMemorySummary frozen(std::int64_t count) {
  TarnVirtualMemorySummary summary;
  summary.frozenAppCount = count;
  return summary;
}

// Chips 1 to 3 belong to the memory app, 4 to 7 to the kill app and 8 and 9 to the sensor app. A
// group needs its app to be reachable and not to be the host itself, and the compact form then
// thins out what is left.
TEST(TarnSuiteQuickActionsStrip, GroupsFollowTheHostAndWhatIsReachable) {
  struct Case {
    std::string name;
    A currentApp;
    std::set<A> reachableApps;
    bool compact;
    std::vector<int> chips;
  };
  // Number 2 is missing from each row because the thaw chip needs a frozen app count and these
  // inputs carry no summary. With tarnRAM as host, 1 and 3 go as well, which leaves 4 to 9. When
  // tarnKill is both the host and the sole reachable app, its own group is suppressed and the list
  // ends up empty.
  const Case cases[] = {
      {"all siblings", A::zivuZove, all, false, {1, 3, 4, 5, 6, 7, 8, 9}},
      {"compact drops 3, 7 and 9", A::zivuZove, all, true, {1, 4, 5, 6, 8}},
      {"the host's own group never shows", A::tarnRAM, all, false, {4, 5, 6, 7, 8, 9}},
      {"only the sensor app", A::zivuZove, {A::tarnPulse}, false, {8, 9}},
      {"nothing reachable", A::zivuZove, {}, false, {}},
      {"only the host is reachable", A::tarnKill, {A::tarnKill}, false, {}},
  };
  for (const Case& c : cases) {
    auto chips = tarnQuickActionChips({.currentApp = c.currentApp, .compact = c.compact}, reachable(c.reachableApps));
    EXPECT_EQ(numbers(chips), c.chips) << c.name;
  }
}

TEST(TarnSuiteQuickActionsStrip, LiveCountsNameTheThawAndKillChips) {
  auto chips = tarnQuickActionChips({.vmSummary = frozen(12), .killStatus = TarnKillLiveStatus{.problematicCount = 3}},
                                    reachable(all));
  // With all nine chips present, the index is the number minus one, so chips[1] is number 2 and
  // chips[3] is number 4. The assertion stops the test before a shorter list could be indexed out
  // of range.
  ASSERT_EQ(numbers(chips), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(chips[1].title, "Thaw Apps (12)");
  EXPECT_EQ(chips[1].tint, TarnGlassTokens::warning());
  EXPECT_FALSE(chips[1].emphasized);
  EXPECT_EQ(chips[3].title, "Kill Frozen (3)");
  EXPECT_TRUE(chips[3].emphasized);
  EXPECT_EQ(chips[3].tint, TarnGlassTokens::danger());
  // Emphasis is reserved for chip 4 when problems are counted. Twelve frozen apps change the title
  // and tint of the thaw chip but don't emphasize it.
  for (const auto& chip : chips) EXPECT_EQ(chip.emphasized, chip.number == 4) << chip.number;

  // No summary, no frozen apps, no problems (whatever else the killer counts).
  for (const auto& inputs : {TarnQuickActionsInputs{}, TarnQuickActionsInputs{.vmSummary = frozen(0)},
                             TarnQuickActionsInputs{.killStatus = TarnKillLiveStatus{.unresponsiveCount = 5}}}) {
    // Without a positive frozen count the thaw chip disappears, so Kill Frozen moves from index 3
    // to index 2. Five unresponsive apps don't add a number to its title, because the count shown
    // there is problematicCount.
    auto plain = tarnQuickActionChips(inputs, reachable(all));
    EXPECT_EQ(numbers(plain), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(plain[2].title, "Kill Frozen");
    EXPECT_FALSE(plain[2].emphasized);
  }

  // Both counts are set again so that the list has its full nine entries and the indices below
  // match those of the English check.
  auto tr = tarnQuickActionChips(
      {.vmSummary = frozen(2), .killStatus = TarnKillLiveStatus{.problematicCount = 1}, .language = TarnLanguage::tr},
      reachable(all));
  EXPECT_EQ(tr[1].title, "Donukları Uyandır (2)");
  EXPECT_EQ(tr[3].title, "Donmuşları Öldür (1)");
  EXPECT_EQ(tr[7].title, "Pulse HUD");
  EXPECT_EQ(tr[8].helpText, "TarnPulse canlı sıcaklık sensörleri, fan RPM ve güç ekranını aç");
}

TEST(TarnSuiteQuickActionsStrip, EveryChipCarriesItsKindDeliveryAndLook) {
  using D = TarnQuickActionDelivery;
  // The rows are in display order and skip the thaw chip, since the empty inputs give no frozen
  // count. Chips of one app share a colour, except that killAllFrozen takes the danger token. The
  // delivery column separates commands run through a tool from commands sent to the app.
  const std::tuple<K, A, D, std::string, QColor> expected[] = {
      {K::ramSmartOffload, A::tarnRAM, D::execute, "bolt.fill", QColor(0xA9, 0x8B, 0xFF)},
      {K::ramOpenDiskLab, A::tarnRAM, D::send, "externaldrive.badge.timemachine", QColor(0xA9, 0x8B, 0xFF)},
      {K::killAllFrozen, A::tarnKill, D::execute, "xmark.octagon.fill", TarnGlassTokens::danger()},
      {K::killOpenCrosshair, A::tarnKill, D::send, "scope", QColor(0xFF, 0x6B, 0x81)},
      {K::killToggleQuickHUD, A::tarnKill, D::send, "bolt.circle.fill", QColor(0xFF, 0x6B, 0x81)},
      {K::killOpenAnalytics24h, A::tarnKill, D::send, "chart.bar.xaxis", QColor(0xFF, 0x6B, 0x81)},
      {K::pulseToggleHUD, A::tarnPulse, D::send, "rectangle.inset.topright.filled", QColor(0x38, 0xE8, 0xFF)},
      {K::pulseOpenThermalsPower, A::tarnPulse, D::send, "thermometer.medium", QColor(0x38, 0xE8, 0xFF)},
  };
  auto chips = tarnQuickActionChips({}, reachable(all));
  // The sizes must agree before the loop, because i indexes both the chips and the fixed table.
  ASSERT_EQ(chips.size(), std::size(expected));
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const auto& [kind, target, delivery, symbol, tint] = expected[i];
    EXPECT_EQ(chips[i].kind, kind);
    EXPECT_EQ(chips[i].target, target);
    EXPECT_EQ(chips[i].delivery, delivery);
    EXPECT_EQ(chips[i].symbolName, symbol);
    EXPECT_EQ(chips[i].tint, tint);
  }
}

// Two functions turn outcomes into text: one for commands a tool executed and one for commands
// handed to an app. Both take the success wording from the caller and build the failure wording
// from the target app.
TEST(TarnSuiteQuickActionsStrip, FeedbackTextsForEveryOutcome) {
  const TarnSuiteSuccessText offload{"Sent Smart RAM Offload to TarnRAM", "TarnRAM Akıllı RAM Açma tetiklendi"};
  auto result = [](bool succeeded, std::string summary) {
    TarnSuiteCommandResult r;
    r.succeeded = succeeded;
    r.summary = std::move(summary);
    return r;
  };
  // A summary from the tool wins whether it succeeded or failed, and it is passed through
  // untranslated. With an empty summary, success falls back to the supplied text in the chosen
  // language, and failure falls back to a sentence saying that the target's CLI is unavailable.
  const std::tuple<TarnSuiteCommandResult, TarnLanguage, std::string> executed[] = {
      {result(true, "Offloaded 3 apps"), TarnLanguage::en, "Offloaded 3 apps"},
      {result(true, ""), TarnLanguage::en, "Sent Smart RAM Offload to TarnRAM"},
      {result(true, ""), TarnLanguage::tr, "TarnRAM Akıllı RAM Açma tetiklendi"},
      {result(false, "tarnram-cli exited with code 3."), TarnLanguage::en, "tarnram-cli exited with code 3."},
      {result(false, ""), TarnLanguage::en, "TarnRAM CLI is unavailable"},
      {result(false, ""), TarnLanguage::tr, "TarnRAM CLI bulunamadı"},
  };
  for (const auto& [r, language, text] : executed)
    EXPECT_EQ(tarnExecutedCommandFeedback(r, offload, A::tarnRAM, language), text);

  const TarnSuiteSuccessText hud{"Toggled TarnKill Quick HUD", "TarnKill Hızlı Öldür HUD açıldı/kapatıldı"};
  using S = TarnSuiteSendStatus;
  // A handed over command uses the success text. The two failures must stay distinguishable:
  // unreachable means the app is not installed, while writeFailed means the command could not be
  // delivered.
  const std::tuple<S, TarnLanguage, std::string> sent[] = {
      {S::handedOver, TarnLanguage::en, "Toggled TarnKill Quick HUD"},
      {S::handedOver, TarnLanguage::tr, "TarnKill Hızlı Öldür HUD açıldı/kapatıldı"},
      {S::unreachable, TarnLanguage::en, "TarnKill is not installed"},
      {S::unreachable, TarnLanguage::tr, "TarnKill kurulu değil"},
      {S::writeFailed, TarnLanguage::en, "Could not send the command to TarnKill"},
      {S::writeFailed, TarnLanguage::tr, "TarnKill uygulamasına komut gönderilemedi"},
  };
  for (const auto& [status, language, text] : sent)
    EXPECT_EQ(tarnSentCommandFeedback(status, hud, A::tarnKill, language), text);
}

using TarnSuiteQuickActionsStripCommands = suitetests::SuiteViewTest;

// An empty strip must take no room in its parent's layout, so its size hint is zero in both
// directions and no button is created.
TEST_F(TarnSuiteQuickActionsStripCommands, NothingReachableDrawsNothing) {
  TarnSuiteQuickActionsStrip strip({.currentApp = A::zivuZove, .bus = &bus, .isReachable = reachable({})});
  EXPECT_TRUE(strip.chips().empty());
  EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
  EXPECT_EQ(strip.findChild<QAbstractButton*>(), nullptr);
}

TEST_F(TarnSuiteQuickActionsStripCommands, AClickRunsTheSiblingsToolOffTheMainThreadAndReportsOnIt) {
  // The stub sleeps for 300 ms, longer than the 250 ms the click is allowed below. A click that
  // waited for the tool would therefore break the bound.
  tool("tarnram-cli", "sleep 0.3\necho 'Offloaded 3 apps'\n");
  std::vector<std::string> feedback;
  // A default thread id matches no running thread, so the final comparison can't pass unless the
  // callback stored a real one.
  std::thread::id reportedOn;
  // Reachability comes from the disk: the tool alone makes the memory group show.
  TarnSuiteQuickActionsStrip strip({.currentApp = A::zivuZove,
                                    .onFeedback =
                                        [&](const std::string& text) {
                                          feedback.push_back(text);
                                          reportedOn = std::this_thread::get_id();
                                        },
                                    .bus = &bus});
  auto* chip = strip.findChild<TarnCapsuleButton*>("chip1");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->toolTip(), "Trigger TarnRAM smart memory offload in the background");
  const auto started = std::chrono::steady_clock::now();
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));  // did not wait for the tool
  // The callback must not have run inside the click. The result arrives later, while waitFor is
  // polling, and on the same thread that made the click.
  EXPECT_TRUE(feedback.empty());
  ASSERT_TRUE(waitFor([&] { return !feedback.empty(); }));
  EXPECT_EQ(feedback, std::vector<std::string>{"Offloaded 3 apps"});
  EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

TEST_F(TarnSuiteQuickActionsStripCommands, AFailedSendNamesItsCause) {
  // The first send expects the app to be missing, and a copy in the system folder would change
  // that outcome.
  if (fs::exists("/Applications/TarnRAM.app")) GTEST_SKIP() << "a system-wide TarnRAM is installed";
  std::vector<std::string> feedback;
  auto report = [&](const std::string& text) { feedback.push_back(text); };
  const TarnQuickActionChip* diskLab = nullptr;
  // The injected predicate shows the chips even though no app is installed. Sending does its own
  // check, which is how a visible chip can still report that its target is missing.
  TarnSuiteQuickActionsStrip strip({.onFeedback = report, .bus = &bus, .isReachable = reachable(all)});
  for (const auto& chip : strip.chips())
    if (chip.kind == K::ramOpenDiskLab) diskLab = &chip;
  ASSERT_NE(diskLab, nullptr);

  strip.trigger(*diskLab);  // neither running nor installed
  installApp(A::tarnRAM, "exit 0\n");
  // The order matters here. Installing the app first gets the second send past the unreachable
  // case, and breaking the folder then makes the write itself fail.
  breakCommandsFolder();
  QTest::mouseClick(strip.findChild<QAbstractButton*>("chip3"), Qt::LeftButton);  // installed, but no file
  EXPECT_EQ(feedback, (std::vector<std::string>{"TarnRAM is not installed", "Could not send the command to TarnRAM"}));
}

TEST_F(TarnSuiteQuickActionsStripCommands, ASendReachesTheInstalledAppThroughItsCommandFile) {
  if (fs::exists("/Applications/TarnRAM.app")) GTEST_SKIP() << "a system-wide TarnRAM is installed";
  const fs::path started = home.home() / "started";
  // The stub app leaves a marker file when it runs, which gives the test proof of a launch without
  // a real application.
  installApp(A::tarnRAM, "touch '" + started.string() + "'\n");
  std::vector<std::string> feedback;
  TarnSuiteQuickActionsStrip strip({.currentApp = A::tarnKill,
                                    .language = TarnLanguage::tr,
                                    .onFeedback = [&](const std::string& text) { feedback.push_back(text); },
                                    .bus = &bus});
  // No predicate is injected, so the stub app installed above is what makes chip 3 exist.
  QTest::mouseClick(strip.findChild<QAbstractButton*>("chip3"), Qt::LeftButton);
  EXPECT_EQ(feedback, std::vector<std::string>{"TarnRAM Sanal Disk Laboratuvarı açılıyor"});
  // Reading the command back through the bus shows that it was filed under the target app and that
  // its source is the strip's currentApp, not a fixed sender.
  auto pending = bus.peekPendingCommand(A::tarnRAM, platform::now(), 60);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->kind, K::ramOpenDiskLab);
  EXPECT_EQ(pending->sourceApp, A::tarnKill);
  // The launch is a separate process that may finish after the click returns, so the marker has to
  // be waited for, unlike the command file.
  EXPECT_TRUE(waitFor([&] { return fs::exists(started); }));
}

}  // namespace
