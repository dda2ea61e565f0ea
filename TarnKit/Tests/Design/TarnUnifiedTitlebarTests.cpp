/*
 * Checks the unified titlebar from its arithmetic up to real windows. The first tests turn window
 * button frames into clearances, then set up a plain chrome value and map clicks to actions, all
 * without a window. The later ones show a window and follow the same figures into the margins of
 * the header and sidebar inside it. Figures that the pure tests establish, such as 93, 23 and 37
 * without usable buttons, return in the window tests, so a change to a fallback touches both.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Design/TarnUnifiedTitlebar.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

namespace tarnkit {
namespace {

using M = TarnUnifiedTitlebarMetrics;

M metrics(double leading, double centre, double bottom, double sidebar, bool fullScreen) {
  return {leading, centre, bottom, sidebar, fullScreen};
}

// The third figure is 33 here but 23 once a calculation has run without buttons. That difference
// alone makes the first measurement in MeasurementsReachHeadersOnceEach count as a change.
TEST(TarnUnifiedTitlebarMetrics, DefaultsBeforeAnyMeasurement) { EXPECT_EQ(M{}, metrics(93, 26, 33, 37, false)); }

TEST(TarnUnifiedTitlebarMetrics, CalculateFromButtonFigures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double maxX, centre, bottom;
    bool fullScreen;
    M expected;
  };
  // Zero and NaN both mean "no figure" and bring the fallbacks 93, 26 and 23. Clearances add a gap
  // of 14 and round up: 70.2 + 14 = 84.2 gives 85, and 28.2 + 14 = 42.2 gives 43, while the centre
  // and bottom stay unrounded. Full screen ignores the button figures altogether.
  const Case cases[] = {
      {0, 0, 0, false, metrics(93, 26, 23, 37, false)},
      {70.2, 0, 0, false, metrics(85, 26, 23, 37, false)},
      {68, 18.5, 28.2, false, metrics(82, 18.5, 28.2, 43, false)},
      {nan, nan, nan, false, metrics(93, 26, 23, 37, false)},
      {68, 18, 28, true, metrics(16, 26, 0, 16, true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(M::calculate(c.maxX, c.centre, c.bottom, c.fullScreen, 16, 14, 14), c.expected) << c.maxX;
  }
}

TEST(TarnUnifiedTitlebarMetrics, MeasureFromWindowButtons) {
  // A 500-point window, buttons 14 x 16 with their lower edge 466 above the bottom.
  const TarnWindowButtonFrame close{.frame = {7, 466, 14, 16}};
  const TarnWindowButtonFrame minimise{.frame = {27, 466, 14, 16}};
  const TarnWindowButtonFrame zoom{.frame = {47, 466, 14, 16}};
  // Frames count from the window's bottom, the results from its top: centre 500 - (466 + 8) = 26,
  // bottom 500 - 466 = 34, sidebar 34 + 14 = 48. The leading clearance is the right edge of the
  // last button plus the gap, 47 + 14 + 14 = 75.
  EXPECT_EQ(tarnMeasureTitlebarMetrics(500, false, {close, minimise, zoom}, 16, 14), metrics(75, 26, 34, 48, false));
  // Absent and hidden buttons are passed over, so the close button is the last one: 7 + 14 + 14 =
  // 35.
  EXPECT_EQ(
      tarnMeasureTitlebarMetrics(500, false, {close, std::nullopt, TarnWindowButtonFrame{.isHidden = true}}, 16, 14),
      metrics(35, 26, 34, 48, false));
  // Without measurable buttons the fallbacks hold; the vertical gap is always 14.
  EXPECT_EQ(tarnMeasureTitlebarMetrics(500, false, {TarnWindowButtonFrame{.frame = {5, 5, 0, 10}}}, 16, 30),
            metrics(93, 26, 23, 37, false));
  EXPECT_EQ(tarnMeasureTitlebarMetrics(500, true, {close}, 16, 14), metrics(16, 26, 0, 16, true));
}

TEST(TarnUnifiedTitlebarMetrics, ConfigureKeepsOneKitToolbar) {
  TarnWindowChrome chrome;
  tarnConfigureUnifiedTitlebar(chrome, TarnUnifiedTitlebarMode::unifiedHeader);
  // A second call with the same mode must leave the same settings and toolbar as the first.
  tarnConfigureUnifiedTitlebar(chrome, TarnUnifiedTitlebarMode::unifiedHeader);
  EXPECT_TRUE(chrome.fullSizeContentView && chrome.titleHidden && chrome.titlebarAppearsTransparent &&
              chrome.titlebarSeparatorNone && chrome.unifiedToolbarStyle);
  ASSERT_TRUE(chrome.toolbar);
  EXPECT_EQ(chrome.toolbar->identifier, "com.tarnhouse.unifiedTitlebar");
  EXPECT_FALSE(chrome.toolbar->allowsUserCustomization);
  EXPECT_FALSE(chrome.toolbar->autosavesConfiguration);
  EXPECT_TRUE(chrome.toolbar->iconOnly);

  // This mode takes the kit's own toolbar away, whereas the same call on a host's toolbar, below,
  // leaves it in place.
  tarnConfigureUnifiedTitlebar(chrome, TarnUnifiedTitlebarMode::fullHeightSidebar);
  EXPECT_FALSE(chrome.toolbar);

  TarnWindowChrome other{.toolbar = TarnWindowChrome::Toolbar{.identifier = "host"}};
  tarnConfigureUnifiedTitlebar(other, TarnUnifiedTitlebarMode::fullHeightSidebar);
  EXPECT_EQ(other.toolbar->identifier, "host");  // another toolbar stays
  EXPECT_FALSE(other.unifiedToolbarStyle);
  tarnConfigureUnifiedTitlebar(other, TarnUnifiedTitlebarMode::unifiedHeader);
  EXPECT_EQ(other.toolbar->identifier, "com.tarnhouse.unifiedTitlebar");  // replaced
}

TEST(TarnUnifiedTitlebarMetrics, ClickRule) {
  using A = TarnTitlebarClickAction;
  struct Case {
    int clicks;
    std::optional<std::string> preference;
    A action;
  };
  // Only a double click consults the preference; one or three clicks drag. A missing or
  // unrecognised preference falls back to zoom.
  const Case cases[] = {
      {1, "Minimize", A::drag}, {3, "Minimize", A::drag},   {2, "Minimize", A::miniaturize}, {2, "None", A::none},
      {2, "Maximize", A::zoom}, {2, std::nullopt, A::zoom}, {2, "minimize", A::zoom},  // exact comparison
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarnTitlebarClickAction(c.clicks, c.preference), c.action) << c.clicks << c.preference.value_or("-");
  }
}

TEST(TarnUnifiedTitlebar, DoubleClickFollowsThePreference) {
  testsupport::IsolatedHome home;
  TarnUnifiedTitlebarWindow window(TarnUnifiedTitlebarMode::unifiedHeader);
  auto* header = new TarnUnifiedHeaderBar({}, &window);
  (new QVBoxLayout(&window))->addWidget(header);
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* area = header->findChild<TarnWindowDragArea*>();
  ASSERT_NE(area, nullptr);

  // "None" goes first, while the window is still in its normal state, so that an unwanted action
  // would show. The window stays the same throughout, which proves that the preference is read at
  // each click and not once at construction.
  platform::UserDefaults::standard().set("AppleActionOnDoubleClick", platform::Json("None"));
  QTest::mouseDClick(area, Qt::LeftButton);
  EXPECT_EQ(window.windowState(), Qt::WindowNoState);

  platform::UserDefaults::standard().remove("AppleActionOnDoubleClick");
  QTest::mouseDClick(area, Qt::LeftButton);
  EXPECT_TRUE(window.isMaximized());

  platform::UserDefaults::standard().set("AppleActionOnDoubleClick", platform::Json("Minimize"));
  QTest::mouseDClick(area, Qt::LeftButton);
  EXPECT_TRUE(window.isMinimized());
}

TEST(TarnUnifiedTitlebar, MeasurementsReachHeadersOnceEach) {
  TarnUnifiedTitlebarWindow window(TarnUnifiedTitlebarMode::fullHeightSidebar);
  auto* layout = new QVBoxLayout(&window);
  auto* header = new TarnUnifiedHeaderBar({.trailingPadding = 12, .verticalPadding = 6}, &window);
  auto* sidebar = new TarnSidebarTitlebarClearance(5, &window);
  layout->addWidget(header);
  layout->addWidget(sidebar);
  // Before a measurement: the defaults (leading 93, sidebar 37).
  EXPECT_EQ(header->contentLayout()->contentsMargins(), QMargins(93, 6, 12, 6));
  // The sidebar clearance of 37 plus the 5 given to the constructor.
  EXPECT_EQ(sidebar->contentLayout()->contentsMargins().top(), 42);

  std::vector<M> reports;
  window.onMetricsChange = [&](const M& m) { reports.push_back(m); };
  window.resize(500, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.resize(520, 320);
  QApplication::processEvents();
  ASSERT_EQ(reports.size(), 1u);  // resizing again measured the same: no second report
  EXPECT_EQ(reports[0], metrics(93, 26, 23, 37, false));

  window.showFullScreen();
  // Full screen may take effect only after some events have run, so this waits for the second
  // report instead of reading at once.
  QTRY_COMPARE(reports.size(), 2u);
  EXPECT_EQ(reports[1], metrics(16, 26, 0, 16, true));
  EXPECT_EQ(header->contentLayout()->contentsMargins().left(), 16);
  // The full-screen sidebar clearance of 16 plus the same 5.
  EXPECT_EQ(sidebar->contentLayout()->contentsMargins().top(), 21);
  EXPECT_FALSE(window.chrome().toolbar);
}

// In a right-to-left window the window buttons, and so the leading clearance,
// are on the right: the first control sits at the right after the clearance.
TEST(TarnUnifiedTitlebar, RightToLeftHeadersClearTheButtonsOnTheRight) {
  TarnUnifiedTitlebarWindow window(TarnUnifiedTitlebarMode::unifiedHeader);
  auto* layout = new QVBoxLayout(&window);
  // Without this the layout's default margins would inset the header, and the button positions
  // below could not be reckoned from the window's edges.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new TarnUnifiedHeaderBar({.trailingPadding = 16, .verticalPadding = 8}, &window);
  auto* run = new QPushButton("Run");
  header->contentLayout()->addWidget(run);
  // The stretch takes the spare width, so the button stays against the leading clearance.
  header->contentLayout()->addStretch();
  layout->addWidget(header);
  layout->addStretch();
  window.setLayoutDirection(Qt::RightToLeft);
  window.resize(600, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(header->contentLayout()->contentsMargins(), QMargins(16, 8, 93, 8));
  // QRect::right() is one less than left plus width, hence the + 1: the button ends at 507, where
  // the 93-point clearance begins.
  EXPECT_EQ(run->geometry().right() + 1, 600 - 93);

  // Turning back to left to right moves the clearance back to the left.
  window.setLayoutDirection(Qt::LeftToRight);
  // The new margins reach the button only when the pending layout request is handled, so its
  // geometry must not be read earlier.
  QApplication::processEvents();
  EXPECT_EQ(header->contentLayout()->contentsMargins(), QMargins(93, 8, 16, 8));
  EXPECT_EQ(run->geometry().left(), 93);
}

}  // namespace
}  // namespace tarnkit
