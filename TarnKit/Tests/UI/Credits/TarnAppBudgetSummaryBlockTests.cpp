/*
 * Checks the per-app spending summary on two levels. The first tests call the static functions
 * that turn amounts, limits and served ratios into row models, pill states and texts, and need no
 * widget. The last one builds the block from the same kinds of input and looks its parts up by
 * object name, so those names are pinned here as well as the texts.
 */
#include "TarnKit/UI/Credits/TarnAppBudgetSummaryBlock.hpp"

#include "CreditsViewFixture.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::shows;
using L = TarnLanguage;
using Tone = TarnBudgetTone;

// A served ratio is used before one computed from the amounts: 45 of 50 would be 90%, but a served
// 0.5 shows 50% with the success tone. The percentage stops at 999, so a served 12 (1200%) shows
// as 999%. The tone follows the ratio and not the rounded text: 0.7999 also prints 80%, yet stays
// below the warning that starts at 0.8.
TEST(TarnAppBudgetSummary, SpendingRows) {
  struct Case {
    const char* name;
    double spent;
    std::optional<double> limit;
    std::optional<double> ratio;
    TarnLanguage language;
    bool hasCap;
    const char* text;
    Tone tone;
  };
  const Case cases[] = {
      {"quarter", 12.5, 50, std::nullopt, L::en, true, "12.5 / 50 cr (25%)", Tone::success},
      {"Turkish", 12.5, 50, std::nullopt, L::tr, true, "12,5 / 50 kr (25%)", Tone::success},
      {"no cap", 3, std::nullopt, std::nullopt, L::en, false, "3 cr \u00B7 No cap", Tone::success},
      {"no cap, Turkish", 0, std::nullopt, std::nullopt, L::tr, false, "0 kr \u00B7 Limitsiz", Tone::success},
      {"a limit of 0 is no cap", 4, 0, 0.5, L::en, false, "4 cr \u00B7 No cap", Tone::success},
      {"over", 10, 8, std::nullopt, L::en, true, "10 / 8 cr (125%)", Tone::danger},
      {"served ratio wins", 45, 50, 0.5, L::en, true, "45 / 50 cr (50%)", Tone::success},
      {"capped at 999", 120, 10, 12, L::en, true, "120 / 10 cr (999%)", Tone::danger},
      {"0.8 warns", 8, 10, 0.8, L::en, true, "8 / 10 cr (80%)", Tone::warning},
      {"just below", 8, 10, 0.7999, L::en, true, "8 / 10 cr (80%)", Tone::success},
      {"a tiny cap is not 0", 0.5, 0.004, std::nullopt, L::en, true, "0.5 / 0.004 cr (999%)", Tone::danger},
      {"German thousands", 1234.6, 2000, std::nullopt, L::de, true, "1.235 / 2.000 cr (62%)", Tone::success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TarnBudgetRowModel row = TarnAppBudgetSummary::row(c.spent, c.limit, c.ratio, c.language);
    EXPECT_EQ(row.hasCap, c.hasCap);
    EXPECT_EQ(row.valueText, c.text);
    // Without a cap the bar's tone is left unchecked; the tone in those table rows only fills the
    // field.
    if (c.hasCap) {
      EXPECT_EQ(row.barTone, c.tone);
    }
  }
  // A served NaN ratio counts as 0 percent. It does not fall back to the 10% that 1 of 10 would
  // give.
  EXPECT_EQ(TarnAppBudgetSummary::row(1, 10, std::nan(""), L::en).percent, 0);
}

TEST(TarnAppBudgetSummary, PillFollowsTheServedFlags) {
  EXPECT_EQ(TarnAppBudgetSummary::pill(std::nullopt), TarnBudgetPill::none);
  EXPECT_EQ(TarnAppBudgetSummary::pill(TarnAppBudgetStatus{}), TarnBudgetPill::none);
  EXPECT_EQ(TarnAppBudgetSummary::pill(TarnAppBudgetStatus{.app = "a", .nearLimit = true}), TarnBudgetPill::nearCap);
  // With both flags set, the reached cap outranks the near one.
  EXPECT_EQ(TarnAppBudgetSummary::pill(TarnAppBudgetStatus{.app = "a", .nearLimit = true, .exceeded = true}),
            TarnBudgetPill::capReached);
  // the flags are the service's, not derived from the ratios
  EXPECT_EQ(TarnAppBudgetSummary::pill(TarnAppBudgetStatus{.app = "a", .dailyLimitCredits = 1, .dailyRatio = 5}),
            TarnBudgetPill::none);
}

// Titles begin with the app name in both languages. The sentence for a missing budget places the
// name by grammar instead: near the end in English, first in Turkish.
TEST(TarnAppBudgetSummary, TextsComposeTheAppNameFirst) {
  EXPECT_EQ(TarnAppBudgetSummary::title("ZivuZove", L::en), "ZivuZove Spending");
  EXPECT_EQ(TarnAppBudgetSummary::title("ZivuZove", L::tr), "ZivuZove Harcaması");
  EXPECT_EQ(TarnAppBudgetSummary::noBudgetText("ZivuZove", L::en), "No spending cap configured for ZivuZove yet.");
  EXPECT_EQ(TarnAppBudgetSummary::noBudgetText("ZivuZove", L::tr), "ZivuZove için henüz harcama limiti tanımlanmadı.");
}

TEST(TarnAppBudgetSummaryBlock, ShowsWhatTheInputsHold) {
  {
    TarnAppBudgetSummaryBlock block("ZivuZove", std::nullopt, {}, L::en);
    EXPECT_TRUE(shows(block, "budgetTitle"));
    EXPECT_TRUE(shows(block, "budgetNone"));
    EXPECT_FALSE(shows(block, "budgetDay"));
    EXPECT_FALSE(shows(block, "budgetPill"));
    EXPECT_TRUE(block.findChildren<QWidget*>("budgetWarning").isEmpty());
  }
  {
    // The two warnings share a kind, and one has no severity. Both must still be drawn, one widget
    // each, which the count of 2 below checks.
    const std::vector<TarnBudgetWarning> warnings = {
        {.kind = "k", .severity = "CRITICAL", .message = "Daily cap reached"},
        {.kind = "k", .severity = "", .message = "Balance low"},
    };
    TarnAppBudgetSummaryBlock block(
        "ZivuZove",
        TarnAppBudgetStatus{
            .app = "ZivuZove", .dailyLimitCredits = 50, .spentTodayCredits = 12.5, .nearLimit = true, .exceeded = true},
        warnings, L::tr);
    EXPECT_FALSE(shows(block, "budgetNone"));
    // The day and month rows each hold a child named "value", so the row is found first and the
    // label is then looked up inside it.
    EXPECT_EQ(part<QLabel>(*part<QWidget>(block, "budgetDay"), "value")->text(), "12,5 / 50 kr (25%)");
    // No monthly figures were given, so the row reads as nothing spent and no cap.
    EXPECT_EQ(part<QLabel>(*part<QWidget>(block, "budgetMonth"), "value")->text(), "0 kr \u00B7 Limitsiz");
    EXPECT_EQ(part<TarnCapsuleLabel>(block, "budgetPill")->text(), "Limit Doldu");
    EXPECT_EQ(block.findChildren<QWidget*>("budgetWarning").size(), 2);
  }
}

}  // namespace
}  // namespace tarnkit
