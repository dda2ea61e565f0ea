/*
 * Checks the virtual memory card by its model first and its widget second. The model turns a
 * memory summary, a language, an accent colour and the availability of the memory app into
 * finished texts, colours, gauges and actions, so those tests need no window. The layout tests
 * then measure real cards at several widths. The last tests click action buttons and follow the
 * two kinds of command: one runs a tool and reports its outcome, the other writes a command file
 * and starts the app.
 */
#include "TarnKit/UI/Suite/TarnVirtualMemoryGaugeCard.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include "SuiteViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace tarnkit;
namespace fs = std::filesystem;
using K = TarnSuiteCommandKind;

namespace {

// Decimal, not 1024-based, so that sums of these values come out as round figures in the formatted
// texts, such as "30.00 GB".
constexpr std::int64_t GB = 1'000'000'000;
using suitetests::cyan;
using suitetests::violet;
const QColor hostAccent(0x5E, 0x8B, 0xFF);

// The baseline machine has half of its 16 GB in use and no swap, pool or disk. Tests add one
// feature at a time to it, so a changed result can be traced to that feature.
TarnVirtualMemorySummary standby(std::string pressure = "normal") {
  TarnVirtualMemorySummary s;
  s.physicalTotalBytes = 16 * GB;
  s.physicalUsedBytes = 8 * GB;
  s.pressureLevel = std::move(pressure);
  return s;
}

// By default both the tool and the app count as available, so the full set of actions is offered
// unless a test says otherwise.
TarnVirtualMemoryGaugeModel model(const TarnVirtualMemorySummary& s, TarnLanguage language = TarnLanguage::en,
                                  TarnRAMAppAvailability ramApp = {true, true}) {
  return TarnVirtualMemoryGaugeModel::make(s, language, hostAccent, ramApp);
}

// The colours have an order of precedence: critical pressure beats a sparse disk, which beats
// swap. A mere warning with no virtual memory in use stays at the success colour and the standby
// badge.
TEST(TarnVirtualMemoryGaugeCard, StatusColourAndStateBadge) {
  struct Case {
    std::string name;
    TarnVirtualMemorySummary summary;
    QColor colour;
    std::string badge;
  };
  auto withSwap = standby("warning");
  withSwap.swapTotalBytes = 4 * GB, withSwap.swapUsedBytes = GB;
  auto withSparse = standby("warning");
  withSparse.mountedSparseDiskCount = 1;
  // Copied from the sparse disk case so that both conditions hold at once. This shows that the
  // danger colour wins over violet.
  auto critical = withSparse;
  critical.pressureLevel = "critical";
  const Case cases[] = {
      {"warning with nothing in use", standby("warning"), TarnGlassTokens::success(), "STANDBY"},
      {"swap in use", withSwap, cyan, "ACTIVE"},
      {"a sparse disk", withSparse, violet, "ACTIVE"},
      {"critical", critical, TarnGlassTokens::danger(), "ACTIVE"},
  };
  for (const Case& c : cases) {
    const auto m = model(c.summary);
    EXPECT_EQ(m.statusColor, c.colour) << c.name;
    EXPECT_EQ(m.stateBadge, c.badge) << c.name;
    // The virtual gauge follows the status; the physical one keeps the host's accent.
    EXPECT_EQ(m.gauges[1].tint, c.colour) << c.name;
    EXPECT_EQ(m.gauges[0].tint, hostAccent) << c.name;
  }
  // The same states in Turkish, to show that the badge is translated while the choice between the
  // two states is unchanged.
  EXPECT_EQ(model(standby(), TarnLanguage::tr).stateBadge, "HAZIR");
  EXPECT_EQ(model(withSwap, TarnLanguage::tr).stateBadge, "AÇIK");
}

// Nearly every feature is on at once, with figures picked so that each source can be recognized in
// the totals.
TEST(TarnVirtualMemoryGaugeCard, BadgesGaugesAndStatsOfAnActiveMachine) {
  TarnVirtualMemorySummary s = standby();
  s.physicalUsedBytes = 12 * GB;  // 75 %
  s.swapTotalBytes = 4 * GB;
  s.swapUsedBytes = 1 * GB;  // 25 %
  // The file count goes into the label in brackets, as in "macOS Swap (3)". With no files the
  // label has no brackets.
  s.swapFileCount = 3;
  s.swapEncrypted = true;
  s.isTarnRAMRunning = true;
  s.activeDiskPoolCount = 1;
  s.diskPoolVirtualBytes = 8 * GB;
  s.diskPoolActualDiskBytes = 2 * GB;
  s.diskPoolNames = {"fast", "archive"};
  s.mountedRAMDiskCount = 1;
  s.ramDiskTotalBytes = 2 * GB;
  s.ramDiskNames = {"RAMDisk"};
  s.reclaimedFromFrozenBytes = 1'200'000'000;
  const auto m = model(s);
  EXPECT_TRUE(m.showsLiveBadge);
  // 16 GB physical + 4 GB swap + 8 GB pool + 2 GB RAM disk.
  EXPECT_EQ(m.effectiveBadge, "Effective: 30.00 GB");
  EXPECT_EQ(model(s, TarnLanguage::tr).effectiveBadge, "Efektif: 30.00 GB");
  EXPECT_EQ(m.gauges[0].title, "Physical RAM");
  EXPECT_EQ(m.gauges[0].valueText, "12.00 GB / 16.00 GB (75%)");
  // The fraction is 12 of 16 GB, so 0.75 must drive the bar while the text shows it as 75%.
  EXPECT_DOUBLE_EQ(m.gauges[0].fraction, 0.75);
  // Used: 1 GB swap + 2 GB pool + 2 GB RAM disk of 14 GB allocated: 35.7 %.
  EXPECT_EQ(m.gauges[1].valueText, "5.00 GB / 14.00 GB (36%)");
  EXPECT_EQ(m.stats[0].label, "macOS Swap (3)");
  EXPECT_EQ(m.stats[0].value, "1.00 GB / 4.00 GB");
  EXPECT_EQ(m.stats[0].detail, "25% • AES-XTS");
  EXPECT_EQ(m.stats[0].tint, cyan);
  EXPECT_EQ(m.stats[1].value, "2.00 GB / 8.00 GB");
  EXPECT_EQ(m.stats[1].detail, "fast, archive");
  EXPECT_EQ(m.stats[1].tint, violet);
  // No sparse disk is mounted, so this tile reads "Off", has no detail and is muted, even though
  // the tiles around it are active.
  EXPECT_EQ(m.stats[2].value, "Off");
  EXPECT_FALSE(m.stats[2].detail);
  EXPECT_EQ(m.stats[2].tint, TarnGlassTokens::textMuted());
  EXPECT_EQ(m.stats[3].value, "2.00 GB");
  EXPECT_EQ(m.stats[3].detail, "↓ 1.20 GB");  // the reclaimed bytes win over the names
  EXPECT_EQ(m.stats[3].tint, TarnGlassTokens::warning());
}

TEST(TarnVirtualMemoryGaugeCard, AStandbyMachineInBothLanguages) {
  const auto m = model(standby());
  EXPECT_FALSE(m.showsLiveBadge);
  // The badge is optional and is left out when nothing adds to the physical memory.
  EXPECT_FALSE(m.effectiveBadge);
  // With nothing allocated there is no total to divide by, so the text names the idle state and
  // the fraction is exactly zero.
  EXPECT_EQ(m.gauges[1].valueText, "0 B (Standby)");
  EXPECT_DOUBLE_EQ(m.gauges[1].fraction, 0);
  EXPECT_EQ(m.stats[0].label, "macOS Swap");
  EXPECT_EQ(m.stats[0].value, "0 B / 0 B");
  EXPECT_FALSE(m.stats[0].detail);
  EXPECT_EQ(m.stats[0].tint, TarnGlassTokens::textSecondary());
  EXPECT_EQ(m.stats[3].value, "0 frozen");
  EXPECT_EQ(m.stats[3].tint, TarnGlassTokens::textMuted());

  auto frozen = standby();
  frozen.frozenAppCount = 4;
  // A name without a mounted RAM disk or reclaimed bytes. The value falls back to the frozen
  // count, and the name becomes the detail because there is no reclaimed figure to take its place.
  frozen.ramDiskNames = {"old"};
  const auto tr = model(frozen, TarnLanguage::tr);
  EXPECT_EQ(tr.title, "Sanal Bellek & TarnRAM Havuzları");
  EXPECT_EQ(tr.gauges[1].valueText, "0 B (Boşta)");
  EXPECT_EQ(tr.gauges[1].title, "Sanal RAM Alanı (Swap + TarnRAM)");
  EXPECT_EQ(tr.stats[1].value, "Kapalı");
  EXPECT_EQ(tr.stats[3].label, "RAM-Disk / Donuk");
  EXPECT_EQ(tr.stats[3].value, "4 donuk");
  EXPECT_EQ(tr.stats[3].detail, "old");
  EXPECT_EQ(tr.stats[3].tint, TarnGlassTokens::warning());
  EXPECT_EQ(tr.actions[1].title, "Uyandır (4)");
}

TEST(TarnVirtualMemoryGaugeCard, ActionsFollowTheMemoryAppsToolAndInstallation) {
  auto frozen = standby();
  frozen.frozenAppCount = 4;
  struct Case {
    TarnRAMAppAvailability ramApp;
    std::vector<K> kinds;
  };
  // Either the tool or the installed app is enough for offload and thaw. Disk Lab needs the
  // installed app, so it is missing when just the tool is there, and with neither there are no
  // actions at all.
  const Case cases[] = {
      {{true, true}, {K::ramSmartOffload, K::ramThawAll, K::ramOpenDiskLab}},
      {{true, false}, {K::ramSmartOffload, K::ramThawAll}},
      {{false, true}, {K::ramSmartOffload, K::ramThawAll, K::ramOpenDiskLab}},
      {{false, false}, {}},
  };
  for (const Case& c : cases) {
    std::vector<K> kinds;
    for (const auto& action : model(frozen, TarnLanguage::en, c.ramApp).actions) kinds.push_back(action.kind);
    EXPECT_EQ(kinds, c.kinds) << c.ramApp.cliAvailable << c.ramApp.installed;
  }
  const auto actions = model(frozen).actions;
  EXPECT_EQ(actions[0].title, "Smart Offload");
  EXPECT_TRUE(actions[0].isActive);
  EXPECT_EQ(actions[1].title, "Thaw (4)");
  EXPECT_FALSE(actions[1].isActive);
  // Disk Lab is sent to the app instead of being run by the tool, so it is not marked as executed.
  EXPECT_FALSE(actions[2].executed);
  // The two that remain are offload and Disk Lab.
  EXPECT_EQ(model(standby()).actions.size(), 2u);  // no thaw without frozen apps
}

TEST(TarnVirtualMemoryGaugeCard, GaugeFillIsClampedWithAFourPointMinimum) {
  // Fraction times width, kept between 0 and the full width. A tiny but positive fraction is
  // raised to 4 so it stays visible: 0.001 of 300 would be 0.3. Exactly zero draws nothing, and
  // neither do negative values or NaN, so an undefined ratio can't produce an undefined width.
  const std::tuple<double, qreal, qreal> cases[] = {
      {0.001, 300, 4}, {0, 300, 0}, {1.2, 300, 300}, {-0.5, 300, 0}, {0.5, 300, 150}, {std::nan(""), 300, 0},
  };
  for (const auto& [fraction, width, expected] : cases)
    EXPECT_DOUBLE_EQ(tarnGaugeFillWidth(fraction, width), expected) << fraction;
}

TEST(TarnVirtualMemoryGaugeCard, ANarrowCardStacksItsHeader) {
  auto s = standby();
  s.isTarnRAMRunning = true;
  s.swapTotalBytes = 4 * GB;
  for (int width : {900, 300}) {
    // The availability is supplied by the test, so the action row is the same whatever is
    // installed on the machine that runs it.
    TarnVirtualMemoryGaugeCard card({.summary = s, .accentColor = hostAccent, .ramAppAvailability = [] {
                                       return TarnRAMAppAvailability{true, true};
                                     }});
    card.resize(width, 600);
    card.show();
    QApplication::processEvents();
    auto* titles = card.findChild<QWidget*>("titleGroup");
    auto* actions = card.findChild<QWidget*>("actions");
    ASSERT_NE(titles, nullptr);
    ASSERT_NE(actions, nullptr);
    // On one row the two groups overlap vertically, so the actions start above the bottom of the
    // titles. When stacked, they start below it.
    if (width == 900) EXPECT_LT(actions->geometry().top(), titles->geometry().bottom()) << "one row";
    else EXPECT_GT(actions->geometry().top(), titles->geometry().bottom()) << "stacked";
    // Two gauge columns fit in the wide card, one in the narrow one.
    auto* gauge1 = card.findChild<QWidget*>("gauge1");
    auto* gauge2 = card.findChild<QWidget*>("gauge2");
    // The gauges share a top edge exactly when they stand side by side, so one comparison covers
    // both widths.
    EXPECT_EQ(gauge1->geometry().top() == gauge2->geometry().top(), width == 900);
  }
}

// Gauge titles wrap beside their values instead of losing their ends, down to
// the narrow one-column card.
TEST(TarnVirtualMemoryGaugeCard, GaugeTitlesAreNeverCut) {
  auto s = standby();
  s.isTarnRAMRunning = true;
  s.swapTotalBytes = 4 * GB;
  s.swapUsedBytes = 3 * GB;
  for (const TarnLanguage language : {TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ar}) {
    // The widths include one between the wide and the narrow layout, where a title has the least
    // certain room beside its value.
    for (int width : {700, 380, 300}) {
      TarnVirtualMemoryGaugeCard card(
          {.summary = s, .language = language, .accentColor = hostAccent, .ramAppAvailability = [] {
             return TarnRAMAppAvailability{true, true};
           }});
      // The card gets just the height it asks for at this width. Spare height could hide a size
      // calculation that is too small for wrapped titles.
      card.resize(width, card.heightForWidth(width));
      card.show();
      QApplication::processEvents();
      const auto titles = card.findChildren<TarnElidedLabel*>("gaugeTitle");
      ASSERT_EQ(titles.size(), 2);
      for (const TarnElidedLabel* title : titles) {
        const QStringList lines = title->linesForWidth(title->width());
        // Joining the wrapped lines must give back the whole title. An elided title would have
        // lost words or gained an ellipsis. The text is simplified first so that differences in
        // white space don't count.
        EXPECT_EQ(lines.join(' '), title->text().simplified()) << language.rawValue() << " at " << width;
        // Complete lines are not enough if the label is too low to show them, so the height is
        // checked as well.
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << language.rawValue() << " at " << width;
      }
    }
  }
}

using TarnVirtualMemoryGaugeCardCommands = suitetests::SuiteViewTest;

TEST_F(TarnVirtualMemoryGaugeCardCommands, SmartOffloadRunsTheToolAndReportsItsOutcome) {
  // Offload prints nothing and succeeds; thaw fails with a message.
  tool("tarnram-cli", "[ \"$1\" = thaw ] && { echo 'no frozen apps' >&2; exit 3; }\nexit 0\n");
  std::vector<std::string> feedback;
  auto s = standby();
  // A positive count is needed for the thaw action to exist. It comes second after offload, so the
  // button is named action2.
  s.frozenAppCount = 2;
  TarnVirtualMemoryGaugeCard card({.summary = s,
                                   .language = TarnLanguage::tr,
                                   .accentColor = hostAccent,
                                   .sourceApp = TarnSuiteApp::tarnPulse,
                                   .onFeedback = [&](const std::string& text) { feedback.push_back(text); },
                                   .bus = &bus});
  card.resize(720, 400);
  card.show();
  auto* offload = card.findChild<TarnButton*>("action1");
  ASSERT_NE(offload, nullptr);
  QTest::mouseClick(offload, Qt::LeftButton);
  // The first report is awaited before the second click, which keeps the two outcomes in a known
  // order.
  ASSERT_TRUE(waitFor([&] { return feedback.size() == 1; }));
  // A tool that succeeds silently gets a generic sentence built from its name. It stays in English
  // even though this card is Turkish.
  EXPECT_EQ(feedback[0], "tarnram-cli completed.");

  QTest::mouseClick(card.findChild<TarnButton*>("action2"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return feedback.size() == 2; }));
  // What the tool wrote to standard error becomes the message when it exits with a failure code.
  EXPECT_EQ(feedback[1], "no frozen apps");
}

TEST_F(TarnVirtualMemoryGaugeCardCommands, DiskLabWritesTheCommandFileAndOpensTheInstalledApp) {
  // An installed copy in the system folder could be started instead of the stub, and then the
  // marker would not appear.
  if (fs::exists("/Applications/TarnRAM.app")) GTEST_SKIP() << "a system-wide TarnRAM is installed";
  const fs::path started = home.home() / "started";
  // No tool is stubbed. The installed app alone is enough to offer the offload and Disk Lab
  // actions.
  installApp(TarnSuiteApp::tarnRAM, "touch '" + started.string() + "'\n");
  int reports = 0;
  TarnVirtualMemoryGaugeCard card({.summary = standby(),
                                   .accentColor = hostAccent,
                                   .sourceApp = TarnSuiteApp::tarnPulse,
                                   .onFeedback = [&](const std::string&) { ++reports; },
                                   .bus = &bus});
  card.resize(720, 400);
  card.show();
  // With no frozen apps there is no thaw action, so Disk Lab moves up to second place. The title
  // check below confirms that this is the right button.
  auto* diskLab = card.findChild<TarnButton*>("action2");
  ASSERT_NE(diskLab, nullptr);
  EXPECT_EQ(diskLab->label().title, "Disk Lab");
  QTest::mouseClick(diskLab, Qt::LeftButton);
  const fs::path file = bus.commandsDirectory() / "tarnram-cmd.json";
  // Checked without waiting, so the command file must be complete by the time the click returns.
  // Starting the app may take longer and is waited for further down.
  ASSERT_TRUE(fs::exists(file));
  auto pending = TarnSuiteCommandEnvelope::decode(testsupport::readText(file));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->kind, K::ramOpenDiskLab);
  EXPECT_EQ(pending->sourceApp, TarnSuiteApp::tarnPulse);
  EXPECT_EQ(pending->targetApp, TarnSuiteApp::tarnRAM);
  // The command is addressed to the app as such, not to a particular process, and Disk Lab needs
  // no further data.
  EXPECT_FALSE(pending->targetPID);
  EXPECT_FALSE(pending->payload);
  EXPECT_TRUE(waitFor([&] { return fs::exists(started); }));
  // A successful send stays silent on this card, in contrast to a tool run, which reports its
  // outcome. The count is read after the app has started, when the sending is over.
  EXPECT_EQ(reports, 0);
}

}  // namespace
