#include "TarnKit/UI/Credits/TarnCompactProgressBar.hpp"
#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/MainQueueWaits.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace tarnkit {
namespace {

void announceLanguageChange() {
  platform::NotificationCenter::defaultCenter().post(std::string(tarnLanguageDidChange), "tr");
}

TEST(TarnLanguageAwareUIState, EachLanguageChangeRaisesTheRevisionOnce) {
  TarnCreditsHeaderPillUIState state;
  int redraws = 0;
  auto subscription = state.objectWillChange.subscribe([&] { ++redraws; });
  announceLanguageChange();
  announceLanguageChange();
  EXPECT_EQ(*state.languageRevision, 0);  // raised later, in tasks of their own
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return *state.languageRevision == 2; }));
  testsupport::runMainQueueFor(std::chrono::milliseconds(50));
  EXPECT_EQ(*state.languageRevision, 2);
  EXPECT_EQ(redraws, 2);
  EXPECT_FALSE(*state.isPopoverPresented);
}

TEST(TarnLanguageAwareUIState, AStateGoneBeforeItsRaiseIsNotTouched) {
  // The doomed state lives in storage the test owns, so that after its end the
  // bytes can be marked and checked: a raise delivered to it would write there.
  alignas(TarnCreditsWalletPopoverUIState) std::array<unsigned char, sizeof(TarnCreditsWalletPopoverUIState)> storage;
  auto* doomed = new (storage.data()) TarnCreditsWalletPopoverUIState;
  TarnCreditsWalletPopoverUIState survivor;
  announceLanguageChange();  // queues one delivery for each
  doomed->~TarnCreditsWalletPopoverUIState();
  storage.fill(0xA5);

  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return *survivor.languageRevision == 1; }));
  // The survivor's delivery came; the one queued for the gone state was dropped.
  EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](unsigned char byte) { return byte == 0xA5; }));
}

TEST(TarnCompactProgressBar, FillWidth) {
  struct Case {
    double ratio;
    qreal expected;
  };
  const Case cases[] = {
      {0, 0}, {-1, 0}, {std::nan(""), 0}, {0.001, 4}, {0.5, 150}, {1, 300}, {1.7, 300}, {INFINITY, 300},
  };
  for (const Case& c : cases) EXPECT_EQ(TarnCompactProgressBar::fillWidth(c.ratio, 300), c.expected) << c.ratio;
}

TEST(TarnCompactProgressBar, DrawsTheFillFromTheLeadingEdgeAtFivePointsHigh) {
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    TarnCompactProgressBar bar(0.25, QColor(255, 0, 0));
    bar.setLayoutDirection(direction);
    bar.resize(200, 40);
    EXPECT_EQ(bar.height(), TarnCompactProgressBar::barHeight);
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    const QColor leading = image.pixelColor(direction == Qt::LeftToRight ? 10 : 189, 2);
    const QColor trailing = image.pixelColor(direction == Qt::LeftToRight ? 189 : 10, 2);
    EXPECT_GT(leading.red(), 200) << direction;
    EXPECT_LT(trailing.red(), 60) << direction;
  }
}

}  // namespace
}  // namespace tarnkit
