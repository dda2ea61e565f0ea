/*
 * Checks the offload progress banner in three layers: free functions for accent, percentage and
 * fill width, then the model that turns a progress value into texts, pills and a button, then the
 * widget itself. Tests start from running(), change the few fields they are about and pass the
 * result through model() or into a banner. The last test clicks the banner's buttons, replaces its
 * progress while it is open and checks which child widgets exist afterwards.
 */
#include "TarnKit/UI/Suite/TarnOffloadProgressBanner.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <limits>

using namespace tarnkit;

namespace {

// A run in progress at the given step of 4, with texts in both languages and 1.5 of 4 billion
// bytes. The completion flag and the pressure keep their defaults, so tests that need them set
// them afterwards.
TarnRAMOffloadLiveProgress running(std::int64_t step, double fraction = 0.5) {
  TarnRAMOffloadLiveProgress progress;
  progress.isRunning = true;
  progress.stepIndex = step;
  progress.totalSteps = 4;
  progress.fractionCompleted = fraction;
  progress.phaseTitleEN = "Freezing idle apps";
  progress.phaseTitleTR = "Uygulamalar donduruluyor";
  progress.detailEN = "Paused 3 apps";
  progress.detailTR = "3 uygulama duraklatıldı";
  progress.allocatedBytes = 1'500'000'000;
  progress.targetBytes = 4'000'000'000;
  return progress;
}

// By default the host offers both cancel and dismiss, so the button in the model depends on the
// progress alone; tests turn one off to see what is left.
TarnOffloadBannerModel model(const TarnRAMOffloadLiveProgress& progress, TarnLanguage language = TarnLanguage::en,
                             bool compact = false, bool cancel = true, bool dismiss = true) {
  return TarnOffloadBannerModel::make(progress, language, compact, cancel, dismiss);
}

TEST(TarnOffloadProgressBanner, AccentFollowsCompletionThenExactPressure) {
  struct Case {
    bool completed;
    std::string pressure;
    QColor expected;
  };
  // Completion wins over pressure, so even a critical reading turns to the success colour.
  // Pressure is matched exactly: "Critical" with a capital is not recognised and gets the same
  // violet as an empty reading.
  const Case cases[] = {
      {false, "critical", TarnGlassTokens::danger()}, {false, "warning", TarnGlassTokens::warning()},
      {false, "Critical", QColor(0xA9, 0x8B, 0xFF)},  {false, "", QColor(0xA9, 0x8B, 0xFF)},
      {true, "critical", TarnGlassTokens::success()}, {true, "warning", TarnGlassTokens::success()},
  };
  for (const Case& c : cases) {
    auto progress = running(2);
    progress.isCompletedSummary = c.completed;
    progress.livePressure = c.pressure;
    EXPECT_EQ(tarnOffloadAccent(progress), c.expected) << c.pressure << " completed " << c.completed;
  }
}

TEST(TarnOffloadProgressBanner, PercentageRoundsHalvesAwayFromZeroUnclampedAndSurvivesForeignValues) {
  // Halves go away from zero: 0.125 is 12.5 percent and gives 13, and -0.125 gives -13. Values
  // outside 0 to 1 are kept, so 1.5 gives 150. 1e16 becomes 1e18, which still fits a signed 64-bit
  // integer; 1e17 would be 1e19, which does not, and gives no value, like NaN and the infinities.
  const std::pair<double, std::optional<std::int64_t>> cases[] = {
      {0.004, 0},
      {0.125, 13},
      {0.005, 1},
      {-0.125, -13},
      {1.5, 150},
      {1, 100},
      {1e16, 1'000'000'000'000'000'000LL},
      {1e17, std::nullopt},  // beyond 64 bits
      {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& [fraction, expected] : cases) EXPECT_EQ(tarnOffloadPercentage(fraction), expected) << fraction;
  // A fraction without a percentage becomes a placeholder in the text, so the banner never prints
  // a converted NaN.
  EXPECT_EQ(model(running(2, std::nan(""))).percentText, "--%");
  EXPECT_EQ(model(running(2, 0.125)).percentText, "13%");
}

TEST(TarnOffloadProgressBanner, FillIsAtLeastSixPointsOnceStartedAndNotCapped) {
  // 0.004 of 300 would be 1.2 points and is raised to 6, so that a run that has just started is
  // visible. Zero, negative and NaN fractions draw nothing. A fraction of 2 gives 600, twice the
  // width, so a caller can't rely on the result staying inside the bar.
  const std::tuple<double, qreal, qreal> cases[] = {
      {0.004, 300, 6}, {0, 300, 0}, {-0.2, 300, 0}, {0.5, 300, 150}, {2, 300, 600}, {std::nan(""), 300, 0},
  };
  for (const auto& [fraction, width, expected] : cases)
    EXPECT_DOUBLE_EQ(tarnOffloadFillWidth(fraction, width), expected) << fraction;
}

TEST(TarnOffloadProgressBanner, StepPillsFollowTheIndexRunningAndCompletion) {
  using P = std::tuple<bool, bool, double, std::string>;  // done, current, fill opacity, symbol
  struct Case {
    std::string name;
    bool isRunning, completed;
    std::int64_t step;
    std::array<P, 4> pills;
  };
  // The four looks a pill can have. Done and current are independent: doneCurrent keeps the
  // checkmark of a done pill but takes the stronger fill of the current one.
  const P done{true, false, 0.14, "checkmark.circle.fill"}, doneCurrent{true, true, 0.22, "checkmark.circle.fill"},
      current{false, true, 0.22, "bolt.circle.fill"}, pending{false, false, 0.06, "circle"};
  // Pills below the step index are done, and the one at the index is current only while running.
  // At step 2, pill 1 is done and pill 2 current; once stopped, pill 2 falls back to pending.
  // Completion marks all four done whatever the index. An index outside 1 to 4 leaves no pill
  // current: 5 makes all done, 0 makes all pending.
  const Case cases[] = {
      {"running at 2", true, false, 2, {done, current, pending, pending}},
      {"stopped at 2", false, false, 2, {done, pending, pending, pending}},
      {"completed, still running at 3", true, true, 3, {done, done, doneCurrent, done}},
      {"completed", false, true, 4, {done, done, done, done}},
      {"beyond the last step", true, false, 5, {done, done, done, done}},
      {"before the first step", true, false, 0, {pending, pending, pending, pending}},
  };
  for (const Case& c : cases) {
    auto progress = running(c.step);
    progress.isRunning = c.isRunning;
    progress.isCompletedSummary = c.completed;
    const auto m = model(progress);
    // Ends the test on a wrong count, because the loop below indexes the pills without a check.
    ASSERT_EQ(m.pills.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const auto& [isDone, isCurrent, opacity, symbol] = c.pills[i];
      const TarnOffloadStepPill& pill = m.pills[i];
      EXPECT_EQ(pill.done, isDone) << c.name << " pill " << i + 1;
      EXPECT_EQ(pill.current, isCurrent) << c.name << " pill " << i + 1;
      EXPECT_DOUBLE_EQ(pill.fillOpacity, opacity) << c.name << " pill " << i + 1;
      EXPECT_EQ(pill.symbolName, symbol) << c.name << " pill " << i + 1;
      EXPECT_EQ(pill.semibold, isDone || isCurrent);
      // Done is tested before current, so a pill that is both takes the success colour and not the
      // accent.
      const QColor tint = isDone ? TarnGlassTokens::success() : isCurrent ? m.accent : TarnGlassTokens::textMuted();
      EXPECT_EQ(pill.tint, tint) << c.name << " pill " << i + 1;
    }
  }
}

TEST(TarnOffloadProgressBanner, TextsBytesAndButtonInBothLanguages) {
  auto m = model(running(2));
  EXPECT_EQ(m.stepText, "STEP 2/4");
  EXPECT_EQ(m.phaseTitle, "Freezing idle apps");
  EXPECT_EQ(m.byteFigures, "1.50 GB / 4.00 GB");
  EXPECT_EQ(m.button, TarnOffloadBannerButton::cancel);
  EXPECT_TRUE(m.showsSpinner);
  EXPECT_EQ(m.pills[1].title, "2. Freeze Idle Apps");

  auto tr = model(running(2), TarnLanguage::tr);
  EXPECT_EQ(tr.stepText, "ADIM 2/4");
  EXPECT_EQ(tr.phaseTitle, "Uygulamalar donduruluyor");
  EXPECT_EQ(tr.detail, "3 uygulama duraklatıldı");
  EXPECT_EQ(tr.pills[3].title, "4. İade & Sonuç");

  // Completed but still flagged as running: the step text follows completion, while the button
  // follows the running flag.
  auto completed = running(4);
  completed.isCompletedSummary = true;
  EXPECT_EQ(model(completed).stepText, "DONE");
  EXPECT_EQ(model(completed, TarnLanguage::tr).stepText, "TAMAMLANDI");
  EXPECT_EQ(model(completed).button, TarnOffloadBannerButton::cancel);  // still running

  // Once stopped, the byte figures go although both byte counts are still set.
  auto stopped = running(3);
  stopped.isRunning = false;
  EXPECT_FALSE(model(stopped).byteFigures);
  EXPECT_FALSE(model(stopped).showsSpinner);
  EXPECT_EQ(model(stopped).button, TarnOffloadBannerButton::dismiss);
  // There is no fallback between the two actions: a stopped run that can't be dismissed does not
  // offer cancel, and a running one that can't be cancelled does not offer dismiss.
  EXPECT_EQ(model(stopped, TarnLanguage::en, false, true, false).button, TarnOffloadBannerButton::none);
  EXPECT_EQ(model(running(2), TarnLanguage::en, false, false, true).button, TarnOffloadBannerButton::none);

  auto noTarget = running(2);
  // With a target of 0 the figures are left out even while running, instead of showing an amount
  // out of nothing.
  noTarget.targetBytes = 0;
  EXPECT_FALSE(model(noTarget).byteFigures);
  EXPECT_TRUE(model(running(2), TarnLanguage::en, true).pills.empty());
}

TEST(TarnOffloadProgressBanner, ButtonsCallTheHostAndVariantsShowTheirParts) {
  int cancels = 0, dismisses = 0;
  TarnOffloadProgressBanner banner(
      {.progress = running(2), .onCancel = [&] { ++cancels; }, .onDismiss = [&] { ++dismisses; }});
  banner.resize(620, 200);
  banner.show();
  auto* cancel = banner.findChild<TarnButton*>("cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->label().title, "Cancel");
  EXPECT_EQ(banner.findChild<QWidget*>("dismiss"), nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  EXPECT_NE(banner.findChild<QWidget*>("stepPills"), nullptr);
  EXPECT_NE(banner.findChild<QWidget*>("spinner"), nullptr);
  EXPECT_NE(banner.findChild<QWidget*>("byteFigures"), nullptr);

  // The run ends: the seal replaces the spinner, dismiss replaces cancel.
  auto stopped = running(4, 1);
  stopped.isRunning = false;
  // An empty detail has to remove its label, not leave a blank line.
  stopped.detailEN = stopped.detailTR = "";
  // The children are checked directly after this call, so setProgress() must rebuild them before
  // it returns. The `cancel` pointer from above must not be used from here on, as that button has
  // left the banner.
  banner.setProgress(stopped);
  EXPECT_EQ(banner.findChild<QWidget*>("cancel"), nullptr);
  EXPECT_EQ(banner.findChild<QWidget*>("spinner"), nullptr);
  EXPECT_NE(banner.findChild<QWidget*>("seal"), nullptr);
  EXPECT_EQ(banner.findChild<QWidget*>("detail"), nullptr);
  EXPECT_EQ(banner.findChild<QWidget*>("byteFigures"), nullptr);
  auto* dismiss = banner.findChild<QAbstractButton*>("dismiss");
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_EQ(dismisses, 1);
  // Dismissing must not reach the cancel callback too, so the count stays at the one earlier
  // click.
  EXPECT_EQ(cancels, 1);

  auto longDetail = running(2, 0.004);
  longDetail.detailTR =
      "Safari Web Content, Slack Helper ve 3 uygulama duraklatıldı; şimdiye kadar 1,8 GB geri verildi";
  TarnOffloadProgressBanner compact({.progress = longDetail, .language = TarnLanguage::tr, .compact = true});
  // The height is taken from the width, as a host's layout would do it, so the wrapped detail gets
  // the room it asks for.
  compact.resize(400, compact.heightForWidth(400));
  compact.show();
  EXPECT_EQ(compact.findChild<QWidget*>("stepPills"), nullptr);
  EXPECT_EQ(compact.findChild<QWidget*>("cancel"), nullptr);  // no callback, no button
  auto* detail = compact.findChild<TarnElidedLabel*>("detail");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->maxLines(), 2);
  // The compact detail wraps onto its second line instead of being cut.
  ASSERT_EQ(detail->linesForWidth(detail->width()).size(), 2);
  // One point of slack, so that a small rounding difference does not fail the test.
  EXPECT_GE(detail->height(), 2 * QFontMetrics(detail->font()).height() - 1);
  auto* bar = compact.findChild<TarnCapsuleBar*>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 5);
  // The bar is at most 400 wide, so 0.004 of it is at most 1.6 points; the result is the minimum
  // of 6.
  EXPECT_DOUBLE_EQ(bar->currentFillWidth(), 6);
}

}  // namespace
