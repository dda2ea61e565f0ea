/*
 * Checks launch and reopen handling, from pure helpers up to real Qt widgets. The first tests feed
 * plain values to the helpers that pick the app name, build the launch line and choose the studio
 * window. The fixture tests then drive a delegate over live widgets and count the notices posted
 * through the shared notification center. No window is handed to the delegate, so a test must
 * create its widgets before the call that should find them.
 */
#include "TarnKit/Design/TarnAppActivationDelegate.hpp"

#include "Platform/Runtime/NotificationCenter.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

namespace tarnkit {
namespace {

TEST(TarnAppActivation, AppNameFallsBackInOrder) {
  EXPECT_EQ(tarnActivationAppName("Studio Pro", "Studio", "studio-bin"), "Studio Pro");
  EXPECT_EQ(tarnActivationAppName(std::nullopt, "Studio", "studio-bin"), "Studio");
  EXPECT_EQ(tarnActivationAppName(std::nullopt, std::nullopt, "studio-bin"), "studio-bin");
}

TEST(TarnAppActivation, LaunchLineCarriesVersionAndSystem) {
  const platform::Bundle bare(platform::BundleInfo{.name = "Studio"}, std::nullopt);
  EXPECT_EQ(tarnLaunchLogMessage("Studio", TarnAppVersion::current(bare, "1.0.0", "100"), "Version 14.4"),
            "Studio v1.0.0 (100) launched (macOS Version 14.4)");
}

TEST(TarnAppActivation, StudioWindowSkipsPanelsAndTransientWindows) {
  using W = TarnWindowTraits;
  // The index counts skipped entries too: 0 is a panel and 1 cannot become main, so the first of
  // the two eligible windows is 2.
  EXPECT_EQ(tarnStudioWindowIndex({W{.isPanel = true}, W{.canBecomeMain = false}, W{}, W{}}), 2u);
  EXPECT_EQ(tarnStudioWindowIndex({W{}}), 0u);
  EXPECT_EQ(tarnStudioWindowIndex({W{.isPanel = true}, W{.canBecomeMain = false}}), std::nullopt);
  EXPECT_EQ(tarnStudioWindowIndex({}), std::nullopt);
}

class ActivationTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  int reopenNotices = 0;
  // The callback captures `this` and the center outlives the fixture, so the destructor has to
  // remove the observer.
  platform::NotificationCenter::Token token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(tarnReopenStudioWindow), [this](const platform::Notification&) { ++reopenNotices; });
  ~ActivationTest() override { platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

TEST_F(ActivationTest, ReopenWithoutVisibleWindowsAsksTheHost) {
  TarnAppActivationDelegate delegate;
  QWidget window;
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
  EXPECT_EQ(reopenNotices, 1);
  EXPECT_FALSE(window.isVisible());  // no window ordered front

  // The argument decides, not the real state: the window is still hidden, yet `true` shows it and
  // posts no second notice.
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
  EXPECT_EQ(reopenNotices, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(ActivationTest, BringsTheMainWindowBackFromMinimized) {
  // Panel and menu bar have no parent, so both are top-level widgets that a careless choice would
  // show.
  QWidget panel(nullptr, Qt::Tool);
  QMenuBar menu;  // a main menu not yet placed in a window
  QWidget window;
  window.showMinimized();
  TarnAppActivationDelegate::bringStudioWindowToFront();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(ActivationTest, LaunchLogsTheStartAndShowsTheWindowLater) {
  QWidget window;
  TarnAppActivationDelegate delegate;
  delegate.applicationDidFinishLaunching();
  EXPECT_FALSE(window.isVisible());  // a tenth of a second later
  QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 2000);

  const std::string appName = platform::Bundle::main().info().name;
  const auto entries = TarnAppLogger::shared(appName)->recentEntries(10, TarnLogLevel::info);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().category, "lifecycle");
  EXPECT_NE(entries.front().message.find(" launched (macOS "), std::string::npos);
  // `rfind` with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(entries.front().message.rfind(appName + " v", 0), 0u);
}

}  // namespace
}  // namespace tarnkit
