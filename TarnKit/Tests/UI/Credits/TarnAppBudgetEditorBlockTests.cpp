/*
 * Tests the cap editor at three levels: its state object alone, saving through a gateway played by
 * a test server, and the finished block worked with mouse and keyboard. The state holds the two
 * typed texts, the open flag and the messages. On saving it reads both texts in the view's
 * language, and only if both are valid does it send them through the store and report back by
 * callback. The saving tests sign in first, because the store needs an account.
 */
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"

#include "CreditsViewFixture.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tarnkit {
namespace {

using creditsviews::part;
using creditsviews::settle;
using creditsviews::shows;
using platform::Json;
using testsupport::TestHttpReply;
using L = TarnLanguage;

const char* invalidText = "Enter valid non-negative numbers (or leave blank for unlimited).";

TEST(TarnBudgetEditorUIState, OpeningFillsTheFieldsAndClosingKeepsThem) {
  auto state = TarnBudgetEditorUIState::create();
  // Old messages are planted here to show that opening removes them.
  state->savedNotice = "App limits updated.";
  state->validationError = "x";
  // Two decimals are the normal form, so 12.5 becomes "12.50". In that form 0.001 would read 0.00,
  // so a tiny cap keeps the digits it needs.
  state->toggleExpanded(TarnAppBudgetStatus{.app = "a", .dailyLimitCredits = 12.5, .monthlyLimitCredits = 0.001});
  EXPECT_TRUE(*state->isExpanded);
  EXPECT_EQ(*state->dailyLimitText, "12.50");
  EXPECT_EQ(*state->monthlyLimitText, "0.001");  // a positive cap never opens as 0
  EXPECT_EQ(*state->savedNotice, std::nullopt);
  EXPECT_EQ(*state->validationError, std::nullopt);

  state->dailyLimitText = "7";
  state->savedNotice = "kept";
  // Closing ignores the budget passed in; the typed 7 and the notice survive even with none given.
  state->toggleExpanded(std::nullopt);
  EXPECT_FALSE(*state->isExpanded);
  EXPECT_EQ(*state->dailyLimitText, "7");
  EXPECT_EQ(*state->savedNotice, "kept");

  // Opening fills the fields from the budget again, so without one both become empty and the 7 is
  // dropped.
  state->toggleExpanded(std::nullopt);
  EXPECT_EQ(*state->dailyLimitText, "");
  EXPECT_EQ(*state->monthlyLimitText, "");
}

TEST(TarnBudgetEditorUIState, ClearIsOfferedOnlyForAPositiveCap) {
  EXPECT_FALSE(TarnBudgetEditorUIState::showsClear(std::nullopt));
  EXPECT_FALSE(TarnBudgetEditorUIState::showsClear(TarnAppBudgetStatus{}));
  // Zero and negative limits do not count as caps, so there is nothing to clear. One positive
  // limit is enough, as the last case shows.
  EXPECT_FALSE(TarnBudgetEditorUIState::showsClear(
      TarnAppBudgetStatus{.app = "a", .dailyLimitCredits = 0, .monthlyLimitCredits = -1}));
  EXPECT_TRUE(TarnBudgetEditorUIState::showsClear(TarnAppBudgetStatus{.app = "a", .monthlyLimitCredits = 0.01}));
}

class TarnAppBudgetEditorNetwork : public creditsviews::CreditsStoreTest {
 protected:
  // The base class registers the sign-in routes, so it must run first. A test that needs another
  // reply registers it afterwards.
  void SetUp() override {
    CreditsStoreTest::SetUp();
    gateway.on("PUT", "/v1/app-budgets", TestHttpReply::json("{}"));
  }

  // Saves what the two fields hold in `language`; the body of each PUT sent.
  std::vector<Json> save(const std::string& daily, const std::string& monthly, TarnLanguage language) {
    // Returns an empty list if nothing was sent. The callback must come in that case too, or the
    // wait below fails.
    auto state = TarnBudgetEditorUIState::create();
    state->dailyLimitText = daily;
    state->monthlyLimitText = monthly;
    // The gateway keeps the requests of the whole test, so only those after this count belong to
    // this save.
    const std::size_t before = requestsTo("PUT", "/v1/app-budgets").size();
    // Empty until the callback runs, which tells a save still under way from one that ended with
    // false.
    std::optional<bool> saved;
    state->saveCaps(*store, language, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return saved.has_value(); }));
    // Kept so that the test can check messages and texts after this function returns.
    lastState = state;
    std::vector<Json> bodies;
    const auto puts = requestsTo("PUT", "/v1/app-budgets");
    for (std::size_t i = before; i < puts.size(); ++i) bodies.push_back(Json::parse(puts[i].body));
    return bodies;
  }
  std::shared_ptr<TarnBudgetEditorUIState> lastState;
};

TEST_F(TarnAppBudgetEditorNetwork, SaveSendsTheTypedCapsReadInTheViewsLanguage) {
  signIn();
  struct Case {
    const char* daily;
    const char* monthly;
    TarnLanguage language;
    Json dailySent;  // null: unlimited
    Json monthlySent;
  };
  // A blank field and a typed 0 are both sent as null. The comma is a decimal mark in Turkish,
  // giving 12.5, but groups thousands in English, giving 1000; German does the same with the dot.
  // Arabic digits and separators are read as well.
  const Case cases[] = {
      {"", "  ", L::en, nullptr, nullptr},    {"0", "200", L::en, nullptr, 200.0},
      {"12,5", "", L::tr, 12.5, nullptr},     {"1,000", "2,500.5", L::en, 1000.0, 2500.5},
      {"1.000", "12,5", L::de, 1000.0, 12.5}, {"١٬٠٠٠", "٢٫٥", L::ar, 1000.0, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.daily) + " | " + c.monthly + " | " + std::string(c.language.rawValue()));
    const auto bodies = save(c.daily, c.monthly, c.language);
    // The lines below index the first body, so the case must stop if nothing was sent.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["daily_limit_credits"], c.dailySent);
    EXPECT_EQ(bodies[0]["monthly_limit_credits"], c.monthlySent);
    // The key is left out altogether, not sent as null, so the request says nothing about the
    // threshold.
    EXPECT_FALSE(bodies[0].contains("low_balance_threshold_credits"));
    EXPECT_EQ(*lastState->savedNotice,
              tarnText("App limits updated.", "Uygulama limitleri güncellendi.", std::nullopt, c.language));
    EXPECT_EQ(*lastState->validationError, std::nullopt);
  }
}

TEST_F(TarnAppBudgetEditorNetwork, AnAmbiguousOrInvalidCapIsRefusedAndNothingIsSent) {
  signIn();
  struct Case {
    const char* daily;
    const char* monthly;
    TarnLanguage language;
  };
  // In Turkish the comma of "1,000" is the decimal mark, yet the three digits after it look like a
  // thousands group, so it is refused instead of guessed. A tab within a number is not skipped
  // either.
  const Case cases[] = {
      {"1,000", "", L::tr},  // one, or a thousand
      {"20", "-5", L::en},   // the valid field is not sent either
      {"abc", "", L::en},
      {"1\t0", "", L::de},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.daily);
    EXPECT_TRUE(save(c.daily, c.monthly, c.language).empty());
    EXPECT_EQ(*lastState->validationError,
              tarnText(invalidText, "Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın).", std::nullopt,
                       c.language));
    EXPECT_EQ(*lastState->savedNotice, std::nullopt);
    EXPECT_EQ(*lastState->dailyLimitText, c.daily);  // the typed text stays
  }
}

TEST_F(TarnAppBudgetEditorNetwork, ARefusedSaveChangesNothingInTheEditor) {
  signIn();
  gateway.on("PUT", "/v1/app-budgets", TestHttpReply{.status = 422, .body = "cap too large"});
  const auto bodies = save("99", "", L::en);
  // The caps were valid and did go out; it is the gateway that refuses them. Its answer therefore
  // lands in the store's lastError, while validationError is kept for text that cannot be read.
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_EQ(*lastState->savedNotice, std::nullopt);
  EXPECT_EQ(*lastState->validationError, std::nullopt);
  EXPECT_EQ(*lastState->dailyLimitText, "99");
  EXPECT_EQ(*store->lastError, "HTTP 422: cap too large");
}

TEST_F(TarnAppBudgetEditorNetwork, TheBlockSavesAndClearsThroughItsButtons) {
  // Must be registered before signing in, since that is when the store reads the profile and its
  // budget.
  gateway.on("GET", "/v1/me",
             TestHttpReply::json(
                 R"({"available_micros":5000000,"credit_unit_micros":1000,"portal_url":"https://portal.test/",)"
                 R"("current_app_budget":{"app":"ZivuZove","daily_limit_credits":12.5,"spent_today_credits":1,)"
                 R"("spent_month_credits":2}})"));
  // The delay keeps the removal running long enough for the busy state to be seen below; an
  // instant reply could be over before the checks.
  gateway.on("DELETE", "/v1/app-budgets/ZivuZove",
             TestHttpReply{.status = 200, .body = "{}", .headDelay = std::chrono::milliseconds(300)});
  signIn();
  TarnAppBudgetEditorBlock block(*store, L::en);
  block.resize(360, 300);
  block.show();
  EXPECT_FALSE(shows(block, "budgetEditorPanel"));

  QTest::mouseClick(part<QWidget>(block, "budgetEditorHeader"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(shows(block, "budgetEditorPanel"));
  // Both pointers are used to the end of the test, so saving and clearing must update the fields
  // in place and not replace them.
  auto* daily = part<QLineEdit>(block, "dailyCap");
  auto* monthly = part<QLineEdit>(block, "monthlyCap");
  EXPECT_EQ(daily->text(), "12.50");
  EXPECT_EQ(monthly->text(), "");
  EXPECT_EQ(monthly->placeholderText(), "Unlimited");
  EXPECT_TRUE(shows(block, "clearCaps"));

  monthly->setFocus();
  // Only this field is edited. The daily cap goes back as it was opened, "12.50" read as 12.5.
  QTest::keyClicks(monthly, "1,000");
  QTest::mouseClick(part<QWidget>(block, "saveCaps"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return block.state()->savedNotice->has_value(); }, 5000));
  settle();
  const auto puts = requestsTo("PUT", "/v1/app-budgets");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(Json::parse(puts[0].body)["monthly_limit_credits"], 1000.0);
  EXPECT_EQ(Json::parse(puts[0].body)["daily_limit_credits"], 12.5);
  EXPECT_EQ(part<QLabel>(block, "budgetEditorMessage")->text(), "App limits updated.");
  EXPECT_EQ(monthly->text(), "1,000");  // the fields keep what was typed

  QTest::mouseClick(part<QWidget>(block, "clearCaps"), Qt::LeftButton);
  settle();
  // while the removal runs, both buttons wait
  EXPECT_TRUE(*store->isSavingBudget);
  EXPECT_FALSE(part<QWidget>(block, "saveCaps")->isEnabled());
  EXPECT_FALSE(part<QWidget>(block, "clearCaps")->isEnabled());
  // The save button shows the progress even though it was the clear button that started the
  // request.
  EXPECT_TRUE(part<TarnCreditsButton>(block, "saveCaps")->isBusy());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !*store->isSavingBudget; }, 5000));
  settle();
  // The app's name in the path comes from the budget in the profile.
  EXPECT_EQ(requestsTo("DELETE", "/v1/app-budgets/ZivuZove").size(), 1u);
  // Unlike saving, a successful removal empties both fields.
  EXPECT_EQ(daily->text(), "");
  EXPECT_EQ(monthly->text(), "");
  EXPECT_EQ(part<QLabel>(block, "budgetEditorMessage")->text(), "Caps removed.");
  EXPECT_TRUE(part<QWidget>(block, "saveCaps")->isEnabled());
}

}  // namespace
}  // namespace tarnkit
