// The logs sheet's copy action against the real clipboard of the desktop
// session's X display.
#include "TarnKit/UI/Suite/TarnVersionAndLogsView.hpp"

#include "TarnKit/Design/TarnButton.hpp"

#include "Platform/Workspace/Pasteboard.hpp"
#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>

using namespace tarnkit;

namespace {

// Follows a filtered log through the view's own pasteboard path, as no writeToPasteboard is
// supplied, and reads it back from the real clipboard.
TEST(TarnVersionLogsClipboardDesktop, CopyPutsTheFilteredLogOnTheClipboard) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the desktop session's X display";
  testsupport::IsolatedHome home;
  // The clipboard belongs to the whole display session, so the lock is held from before the copy
  // until the read-back is done.
  testsupport::ClipboardTestLock lock;
  auto logger = std::make_shared<TarnAppLogger>(TarnAppLoggerOptions{
      .appName = "ZivuZove",
      .directory = home.home() / "logs",
      .versionProvider =
          [] {
            return TarnAppVersion{"2.4.1", "318"};
          },
  });
  logger->info("started", "engine");
  // The accented letters and the check mark show whether the text survives the trip through the
  // clipboard as UTF-8.
  logger->error("AI step failed: ünïcode ✓", "ai");
  TarnVersionAndLogsView view({.appName = "ZivuZove",
                               .version = {"2.4.1", "318"},
                               .logger = logger,
                               .bundle = std::make_shared<platform::Bundle>(platform::BundleInfo{}, std::nullopt),
                               .openFeedbackPage = [](const TarnFeedbackPageRequest&) {}});
  view.resize(760, 700);
  view.show();
  // The filter is set before the copy, so the info entry "started" must be missing from what is
  // pasted.
  QTest::mouseClick(view.findChild<QAbstractButton*>("level-error"), Qt::LeftButton);
  auto* copy = view.findChild<TarnButton*>("copy");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(copy->label().title, "Copied");
  const auto pasted = platform::Pasteboard::readData("UTF8_STRING", 1 << 20);
  // The read gives an optional, which has to hold a value before the lines below dereference it.
  ASSERT_TRUE(pasted);
  EXPECT_EQ(*pasted, logger->exportPlainText(250, TarnLogLevel::error));
  EXPECT_NE(pasted->find("[ERROR] [v2.4.1#318] [ai] AI step failed: ünïcode ✓"), std::string::npos);
  EXPECT_EQ(pasted->find("started"), std::string::npos);
}

TEST(TarnVersionLogsClipboard, WithoutADisplayTheButtonDoesNotClaimACopy) {
  testsupport::IsolatedHome home;
  // Removes DISPLAY until the end of the test, so the default pasteboard path has no display to
  // copy to.
  testsupport::ScopedEnv noDisplay("DISPLAY", std::nullopt);
  auto logger =
      std::make_shared<TarnAppLogger>(TarnAppLoggerOptions{.appName = "ZivuZove", .directory = home.home() / "logs"});
  logger->info("started", "engine");
  TarnVersionAndLogsView view({.appName = "ZivuZove",
                               .logger = logger,
                               .bundle = std::make_shared<platform::Bundle>(platform::BundleInfo{}, std::nullopt),
                               .openFeedbackPage = [](const TarnFeedbackPageRequest&) {}});
  view.resize(760, 700);
  view.show();
  auto* copy = view.findChild<TarnButton*>("copy");
  QTest::mouseClick(copy, Qt::LeftButton);
  // A failed copy must leave both the label and the toast flag as they were before the click.
  EXPECT_EQ(copy->label().title, "Copy");
  EXPECT_FALSE(view.state().copiedToast);
}

}  // namespace
