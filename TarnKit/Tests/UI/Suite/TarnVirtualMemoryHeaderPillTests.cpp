/*
 * Checks how a summary of memory pressure, disk pools, RAM disks and swap becomes the pill's
 * colour, symbol, title and tooltip, and what a click then does. The first test asks the pill
 * model directly, case by case; the second reads matching values back from the capsule of a
 * constructed widget. The click test needs a fixture with its own home folder, because it installs
 * a small app there whose script leaves a marker file as proof of being started.
 */
#include "TarnKit/UI/Suite/TarnVirtualMemoryHeaderPill.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"

#include "SuiteViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <QTest>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

using suitetests::cyan;
using suitetests::violet;

// Byte totals are derived from the counts, at 4 GB a pool and 2 GB a RAM disk, so two pools read
// as 8.00 GB in the titles below. Swap gets a total only when some of it is used, which leaves the
// default summary with no swap at all.
TarnVirtualMemorySummary summaryWith(std::string pressure, std::int64_t pools = 0, std::int64_t ramDisks = 0,
                                     std::int64_t swapUsed = 0) {
  TarnVirtualMemorySummary s;
  s.pressureLevel = std::move(pressure);
  s.activeDiskPoolCount = pools;
  s.diskPoolVirtualBytes = pools * 4'000'000'000;
  s.mountedRAMDiskCount = ramDisks;
  s.ramDiskTotalBytes = ramDisks * 2'000'000'000;
  s.swapTotalBytes = swapUsed > 0 ? 4'000'000'000 : 0;
  s.swapUsedBytes = swapUsed;
  return s;
}

TEST(TarnVirtualMemoryHeaderPill, ColourIconAndTitleFollowPressureAndExpansion) {
  struct Case {
    std::string name;
    TarnVirtualMemorySummary summary;
    QColor colour;
    std::string symbol;
    std::string title;
  };
  // The order of precedence shows in the pairs: critical pressure wins over a pool, a RAM disk
  // wins over warning pressure, and warning colours the pill when swap is alone. The pressure
  // level is matched case-sensitively, so "Critical" falls through to cyan.
  const Case cases[] = {
      {"critical with two pools", summaryWith("critical", 2), TarnGlassTokens::danger(),
       "externaldrive.badge.timemachine", "VM: Pool 8.00 GB"},
      {"warning with a RAM disk", summaryWith("warning", 0, 1), violet, "externaldrive.badge.timemachine",
       "VM: RAMDisk 2.00 GB"},
      {"warning with swap only", summaryWith("warning", 0, 0, 1'500'000'000), TarnGlassTokens::warning(), "memorychip",
       "VM: Swap 1.50 GB"},
      {"Critical is not critical", summaryWith("Critical", 0, 0, 1'500'000'000), cyan, "memorychip",
       "VM: Swap 1.50 GB"},
      {"swap only at normal pressure", summaryWith("normal", 0, 0, 1'500'000'000), cyan, "memorychip",
       "VM: Swap 1.50 GB"},
      {"nothing at all", summaryWith("normal"), cyan, "memorychip", "VM ON"},
      {"pool and swap", summaryWith("normal", 2, 0, 1'500'000'000), violet, "externaldrive.badge.timemachine",
       "VM: Pool 8.00 GB + Swap 1.50 GB"},
  };
  for (const Case& c : cases) {
    const auto model = TarnVirtualMemoryPillModel::make(c.summary, TarnLanguage::en);
    EXPECT_EQ(model.statusColor, c.colour) << c.name;
    EXPECT_EQ(model.symbolName, c.symbol) << c.name;
    EXPECT_EQ(model.title, c.title) << c.name;
    EXPECT_EQ(model.tooltip, "Virtual Memory active — click to open TarnRAM") << c.name;
  }
  // Turkish replaces the prefix and the tooltip, while "Pool" and "ON" stay as they are.
  const auto tr = TarnVirtualMemoryPillModel::make(summaryWith("normal", 2), TarnLanguage::tr);
  EXPECT_EQ(tr.title, "Sanal Bellek: Pool 8.00 GB");
  EXPECT_EQ(TarnVirtualMemoryPillModel::make(summaryWith("normal"), TarnLanguage::tr).title, "Sanal Bellek ON");
  EXPECT_EQ(tr.tooltip, "Sanal Bellek aktif — TarnRAM ile yönetmek için tıklayın");
}

TEST(TarnVirtualMemoryHeaderPill, DrawsTheCapsuleAtItsMetrics) {
  TarnVirtualMemoryHeaderPill pill({.summary = summaryWith("critical", 2)});
  const TarnCapsuleContent& capsule = pill.capsule();
  EXPECT_EQ(capsule.title, "VM: Pool 8.00 GB");
  EXPECT_EQ(capsule.foreground, TarnGlassTokens::danger());
  EXPECT_EQ(capsule.dotColor, TarnGlassTokens::danger());
  EXPECT_DOUBLE_EQ(capsule.horizontalPadding, 9);
  EXPECT_DOUBLE_EQ(capsule.verticalPadding, 4);
  // Must be an ASSERT: the next line dereferences the fill.
  ASSERT_TRUE(capsule.background.fill);
  EXPECT_NEAR(capsule.background.fill->alphaF(), 0.20, 0.01);
  EXPECT_NEAR(capsule.background.border->alphaF(), 0.45, 0.01);
  EXPECT_EQ(pill.toolTip(), "Virtual Memory active — click to open TarnRAM");
}

using TarnVirtualMemoryHeaderPillClicks = suitetests::SuiteViewTest;

TEST_F(TarnVirtualMemoryHeaderPillClicks, AClickGoesToTheHostElseBringsTheMemoryAppForward) {
  // With a copy in /Applications the click might open that one, and the marker file would then
  // prove nothing.
  if (fs::exists("/Applications/TarnRAM.app")) GTEST_SKIP() << "a system-wide TarnRAM is installed";
  const fs::path started = home.home() / "started";
  installApp(TarnSuiteApp::tarnRAM, "touch '" + started.string() + "'\n");

  int taps = 0;
  TarnVirtualMemoryHeaderPill handled({.summary = summaryWith("normal"), .onTap = [&] { ++taps; }});
  // The widget is never shown, so no layout gives it a size; mouseClick aims at the centre of
  // whatever rectangle it has.
  handled.resize(handled.sizeHint());
  QTest::mouseClick(&handled, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // A launch would happen in another process, so the marker's absence means something only after a
  // pause.
  QTest::qWait(300);
  EXPECT_FALSE(fs::exists(started));

  TarnVirtualMemoryHeaderPill plain({.summary = summaryWith("normal")});
  plain.resize(plain.sizeHint());
  QTest::mouseClick(&plain, Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return fs::exists(started); }));
}

}  // namespace
