/*
 * Checks, without any network, how the credit records are read from JSON and written back, the
 * sums done on them, and the texts of TarnCreditsError. A test parses a literal, hands it to a
 * record's fromJSON and compares fields or whole records; round trips send toJSON back through
 * fromJSON. The records differ in strictness: a profile fills in what is missing, an app budget
 * insists on its app, and the sign-in start and models records reject a document that lacks a key
 * tested here. Wrong input is expected to throw JsonDecodeError.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnAppBudgetStatus.hpp"
#include "TarnKit/Cloud/TarnBudgetWarning.hpp"
#include "TarnKit/Cloud/TarnCreditAccountProfile.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Cloud/TarnDevicePollResult.hpp"
#include "TarnKit/Cloud/TarnDeviceSignInStart.hpp"
#include "TarnKit/Cloud/TarnGatewayAIModelsResponse.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnkit;
using platform::Json;
using platform::JsonDecodeError;

namespace {

// Lets exceptions through, so it can be used inside EXPECT_THROW as well as for good input.
TarnCreditAccountProfile profileFrom(const char* json) { return TarnCreditAccountProfile::fromJSON(Json::parse(json)); }

TEST(TarnCreditAccountProfileTest, AnEmptyDocumentTakesEveryDefault) {
  TarnCreditAccountProfile p = profileFrom("{}");
  EXPECT_EQ(p.userId, std::nullopt);
  EXPECT_EQ(p.email, std::nullopt);
  EXPECT_EQ(p.name, std::nullopt);
  EXPECT_EQ(p.balanceMicros, 0);
  EXPECT_EQ(p.heldMicros, 0);
  EXPECT_EQ(p.availableMicros, 0);
  EXPECT_EQ(p.creditUnitMicros, 1000);
  EXPECT_FALSE(p.lowBalance);
  EXPECT_EQ(p.portalUrl, TarnCreditsAccountManager::defaultPortalURL);
  EXPECT_EQ(p.lowBalanceThresholdCredits, std::nullopt);
  EXPECT_EQ(p.appBudgets, std::nullopt);
  EXPECT_EQ(p.currentAppBudget, std::nullopt);
  EXPECT_EQ(p.budgetWarnings, std::nullopt);
  // Compares whole records, so a null that was read as anything but the default would show in
  // whichever field it touched.
  EXPECT_EQ(profileFrom(R"({"user_id":null,"low_balance":null,"portal_url":null})"), p) << "null reads as absent";
}

// Without balance_micros the balance is available plus held, 5000 + 2000 = 7000. A balance that is
// given wins, even 1 beside 5000 available. A credit unit of 0 or less is raised to 1, which keeps
// it usable as a divisor.
TEST(TarnCreditAccountProfileTest, AmountsAndTheirDefaults) {
  struct Case {
    const char* json;
    std::int64_t balance;
    std::int64_t unit;
  };
  for (const auto& c : std::vector<Case>{{R"({"available_micros":5000,"held_micros":2000})", 7000, 1000},
                                         {R"({"available_micros":5000,"balance_micros":1})", 1, 1000},
                                         {R"({"credit_unit_micros":0})", 0, 1},
                                         {R"({"credit_unit_micros":-5})", 0, 1},
                                         {R"({"credit_unit_micros":250})", 0, 250}}) {
    TarnCreditAccountProfile p = profileFrom(c.json);
    EXPECT_EQ(p.balanceMicros, c.balance) << c.json;
    EXPECT_EQ(p.creditUnitMicros, c.unit) << c.json;
  }
  // A sum past the 64-bit range stops at its end instead of wrapping around.
  auto huge = profileFrom(R"({"available_micros":9223372036854775807,"held_micros":10})");
  // The sum would be the largest 64-bit value plus 10.
  EXPECT_EQ(huge.balanceMicros, std::numeric_limits<std::int64_t>::max());
}

// A wrong type is not treated as a missing key: no default steps in. A fraction is refused for a
// whole number, an object for a list, and one budget without its app is enough to reject the
// entire profile.
TEST(TarnCreditAccountProfileTest, WrongTypesRejectTheDocument) {
  for (const char* json : {R"({"available_micros":1.5})", R"({"low_balance":"yes"})", R"({"email":3})",
                           R"({"app_budgets":[{"daily_limit_credits":1}]})", R"({"budget_warnings":{}})"}) {
    EXPECT_THROW(profileFrom(json), JsonDecodeError) << json;
  }
}

TEST(TarnCreditAccountProfileTest, ComputedCreditsAndDollars) {
  TarnCreditAccountProfile p =
      profileFrom(R"({"available_micros":2500000,"held_micros":500,"credit_unit_micros":1000})");
  // Credits are micros divided by the unit: 2,500,000 / 1000 = 2500, and the held 500 / 1000 =
  // 0.5. Dollars use a fixed million micros and do not depend on the unit, so the same amount is
  // 2.5.
  EXPECT_DOUBLE_EQ(p.creditsAvailable(), 2500.0);
  EXPECT_DOUBLE_EQ(p.creditsHeld(), 0.5);
  EXPECT_DOUBLE_EQ(p.availableUSD(), 2.5);
  // Set on the field directly, since fromJSON would already have raised it to 1. The getter has to
  // guard against it by itself.
  p.creditUnitMicros = 0;  // a stored unit below one counts as one
  EXPECT_DOUBLE_EQ(p.creditsAvailable(), 2500000.0);
}

TEST(TarnCreditAccountProfileTest, RoundTripsWithNestedRecords) {
  auto p = profileFrom(R"({"user_id":"u1","email":"a@b.c","available_micros":10,"held_micros":5,
      "low_balance_threshold_credits":50,"app_budgets":[{"app":"Notes","daily_limit_credits":100}],
      "current_app_budget":{"app":"ZivuZove","exceeded":true},
      "budget_warnings":[{"kind":"cap","severity":"warning","message":"near"}]})");
  Json written = p.toJSON();
  EXPECT_FALSE(written.contains("name")) << "absent optionals are left out";
  // Equality covers the nested budgets and warnings too, so a key lost on either the way out or
  // the way in would fail here.
  EXPECT_EQ(TarnCreditAccountProfile::fromJSON(written), p);
}

// A finite dollar amount is used first, times 1,000,000; if it is missing, NaN or infinite,
// credits times the unit are used. So NaN dollars with 12.5 credits at a unit of 1000 give 12,500
// micros. Negative amounts become 0, and 1e30 dollars stop at the 64-bit maximum.
TEST(TarnCreditAccountProfileTest, UpdatingBalance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The held 700 must survive the update, and the new balance is worked out from it.
  TarnCreditAccountProfile base = profileFrom(R"({"available_micros":1,"held_micros":700,"credit_unit_micros":1000})");
  struct Case {
    std::optional<double> usd;
    std::optional<double> credits;
    std::int64_t unit;
    std::optional<double> threshold;
    std::int64_t available;
    bool low;
  };
  // The low mark is a strict less-than. With a threshold of 50 credits, 49.9 is low and 50 is not;
  // with no threshold and a unit of 1000, 1999.999 is low and 2000 is not.
  const std::vector<Case> cases = {
      {2.5, std::nullopt, 1000, std::nullopt, 2'500'000, false},
      {nan, 12.5, 1000, std::nullopt, 12'500, true},
      {inf, 2.5, 1, std::nullopt, 3, true},  // halves round away from zero
      {-3, std::nullopt, 1000, std::nullopt, 0, true},
      {std::nullopt, 1999.999, 1000, std::nullopt, 1'999'999, true},
      {std::nullopt, 2000, 1000, std::nullopt, 2'000'000, false},
      {std::nullopt, 49.9, 1000, 50.0, 49'900, true},
      {std::nullopt, 50, 1000, 50.0, 50'000, false},
      {1e30, std::nullopt, 1000, std::nullopt, std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const auto& c : cases) {
    // Works on a copy, so the unit and threshold of one row do not leak into the next.
    TarnCreditAccountProfile p = base;
    p.creditUnitMicros = c.unit;
    p.lowBalanceThresholdCredits = c.threshold;
    TarnCreditAccountProfile updated = p.updatingBalance(c.usd, c.credits);
    EXPECT_EQ(updated.availableMicros, c.available) << c.usd.value_or(-1) << " " << c.credits.value_or(-1);
    // Tests against the maximum minus 700 first, because adding 700 to the maximum would overflow
    // a signed integer, which is undefined in C++. The 1e30 row takes this branch.
    EXPECT_EQ(updated.balanceMicros, c.available > std::numeric_limits<std::int64_t>::max() - 700
                                         ? std::numeric_limits<std::int64_t>::max()
                                         : c.available + 700);
    EXPECT_EQ(updated.heldMicros, 700);
    EXPECT_EQ(updated.lowBalance, c.low) << c.credits.value_or(-1);
  }
}

// NaN counts as no amount, so with no dollars either the record comes back as it was, with its
// unit still 0. Once there is an amount to apply, the unit is raised to 1, and 3 credits become 3
// micros.
TEST(TarnCreditAccountProfileTest, UpdatingWithNothingChangesNothingEvenAZeroUnit) {
  TarnCreditAccountProfile p = profileFrom(R"({"available_micros":5})");
  p.creditUnitMicros = 0;
  EXPECT_EQ(p.updatingBalance(std::nullopt, std::numeric_limits<double>::quiet_NaN()), p);
  TarnCreditAccountProfile applied = p.updatingBalance(std::nullopt, 3);
  EXPECT_EQ(applied.creditUnitMicros, 1);
  EXPECT_EQ(applied.availableMicros, 3);
}

TEST(TarnAppBudgetStatusTest, DefaultsRatiosAndLimits) {
  EXPECT_THROW(TarnAppBudgetStatus::fromJSON(Json::parse(R"({"daily_limit_credits":5})")), JsonDecodeError);
  auto bare = TarnAppBudgetStatus::fromJSON(Json::parse(R"({"app":"Notes"})"));
  // Comparing with a record that sets only app checks the defaults of all the other compared
  // fields at once.
  EXPECT_EQ(bare, (TarnAppBudgetStatus{.app = "Notes"}));
  EXPECT_EQ(bare.id(), "Notes");
  EXPECT_FALSE(bare.hasAnyLimit());
  EXPECT_EQ(bare.effectiveDailyRatio(), std::nullopt);
  EXPECT_EQ(bare.effectiveMonthlyRatio(), std::nullopt);

  // A ratio is spent divided by limit, 25 / 100 = 0.25, unless the document brings its own: then
  // 0.9 is taken as given. A limit of 0 counts as no limit, which also avoids a division by zero.
  // The last row has a monthly limit only, so there is no daily ratio although a limit exists.
  struct Case {
    const char* json;
    std::optional<double> daily;
    bool anyLimit;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"app":"a","daily_limit_credits":100,"spent_today_credits":25})", 0.25, true},
           {R"({"app":"a","daily_limit_credits":100,"spent_today_credits":25,"daily_ratio":0.9})", 0.9, true},
           {R"({"app":"a","daily_limit_credits":0,"spent_today_credits":25})", std::nullopt, false},
           {R"({"app":"a","monthly_limit_credits":10})", std::nullopt, true},
       }) {
    auto budget = TarnAppBudgetStatus::fromJSON(Json::parse(c.json));
    EXPECT_EQ(budget.effectiveDailyRatio(), c.daily) << c.json;
    EXPECT_EQ(budget.hasAnyLimit(), c.anyLimit) << c.json;
  }
  auto monthly =
      TarnAppBudgetStatus::fromJSON(Json::parse(R"({"app":"a","monthly_limit_credits":200,"spent_month_credits":50})"));
  // 50 / 200 is 0.25, which a double holds exactly, so plain equality is enough.
  EXPECT_EQ(monthly.effectiveMonthlyRatio(), 0.25);
}

// The id joins kind, severity, app and message with bars. A missing app leaves its place empty, as
// in cap|CRITICAL||m, so the parts keep their positions. Severity is matched without regard to
// case, but the id keeps the spelling received.
TEST(TarnBudgetWarningTest, IdentityAndSeverity) {
  auto critical = TarnBudgetWarning::fromJSON(Json::parse(R"({"kind":"cap","severity":"CRITICAL","message":"m"})"));
  EXPECT_TRUE(critical.isCritical());
  EXPECT_EQ(critical.id(), "cap|CRITICAL||m");
  auto warning =
      TarnBudgetWarning::fromJSON(Json::parse(R"({"kind":"cap","severity":"warning","app":"Notes","message":"m"})"));
  EXPECT_FALSE(warning.isCritical());
  EXPECT_EQ(warning.id(), "cap|warning|Notes|m");
  // Message is required, unlike app, which the first warning above did without.
  EXPECT_THROW(TarnBudgetWarning::fromJSON(Json::parse(R"({"kind":"cap","severity":"x"})")), JsonDecodeError);
}

TEST(TarnDeviceSignInStartTest, EveryKeyIsRequired) {
  const char* full = R"({"device_code":"d","user_code":"U-1","verification_uri":"https://p/v",
      "verification_uri_complete":"https://p/v?c=U-1","expires_in":600,"interval":5})";
  auto start = TarnDeviceSignInStart::fromJSON(Json::parse(full));
  EXPECT_EQ(start.userCode, "U-1");
  EXPECT_EQ(start.interval, 5);
  // Goes out through toJSON and back, so both directions must agree on the key names.
  EXPECT_EQ(TarnDeviceSignInStart::fromJSON(start.toJSON()), start);
  Json missing = Json::parse(full);
  // Removes one key from a document that was just shown to decode, so the throw can be put down to
  // that key.
  missing.erase("interval");
  EXPECT_THROW(TarnDeviceSignInStart::fromJSON(missing), JsonDecodeError);
}

// Two results are equal when they hold the same case and, for an approval, the same token. Both
// sides are wrapped in TarnDevicePollResult so that its own comparison is the one under test.
TEST(TarnDevicePollResultTest, ComparesCaseAndToken) {
  EXPECT_EQ(TarnDevicePollResult(TarnDevicePollApproved{"t"}), TarnDevicePollResult(TarnDevicePollApproved{"t"}));
  EXPECT_NE(TarnDevicePollResult(TarnDevicePollApproved{"t"}), TarnDevicePollResult(TarnDevicePollApproved{"u"}));
  EXPECT_NE(TarnDevicePollResult(TarnDevicePollPending{}), TarnDevicePollResult(TarnDevicePollSlowDown{}));
}

TEST(TarnGatewayAIModelsResponseTest, EveryKeyIsRequiredDownToEachProvider) {
  Json full = Json::parse(R"({"credit_unit_micros":1000,"aliases":["tarnhouse-auto"],"providers":[
      {"id":"p","name":"P","description":"d","status":"ok","price_multiplier":1.5,"hold_usd":0.05,"models":["m"]}]})");
  auto response = TarnGatewayAIModelsResponse::fromJSON(full);
  // An ASSERT, because the next line reads the first provider and must not run on an empty list.
  ASSERT_EQ(response.providers.size(), 1u);
  EXPECT_EQ(response.providers[0].holdUSD, 0.05);
  EXPECT_EQ(TarnGatewayAIModelsResponse::fromJSON(response.toJSON()), response);

  // Each variant starts from a copy of the full document, so one missing key is tested at a time.
  Json noAliases = full;
  noAliases.erase("aliases");
  EXPECT_THROW(TarnGatewayAIModelsResponse::fromJSON(noAliases), JsonDecodeError);
  Json noHold = full;
  // The key is missing one level down: a single incomplete provider makes the whole response fail
  // instead of being skipped.
  noHold["providers"][0].erase("hold_usd");
  EXPECT_THROW(TarnGatewayAIModelsResponse::fromJSON(noHold), JsonDecodeError);
}

// The host is read from portalHost and built into the expected texts, so they follow it and do not
// repeat an address. IsolatedHome is set up before that call.
TEST(TarnCreditsErrorTest, TextsInEnglishAndTurkish) {
  testsupport::IsolatedHome home;
  const std::string host = TarnCreditsAccountManager::portalHost();
  using E = TarnCreditsError;
  struct Case {
    E error;
    std::string en;
    std::string tr;
  };
  // ServerError shows its status and message as they are in both languages, and an empty message
  // still leaves the colon and the space. SignInFailed passes its text through untranslated. The
  // other rows have a text of their own for each language.
  const std::vector<Case> cases = {
      {E(E::InsufficientCredits{5}),
       "Insufficient Tarnhouse Credits. Top up at " + host + " or switch to your own API key / local Ollama.",
       "Tarnhouse Krediniz yetersiz. " + host +
           " üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz."},
      {E(E::ServerError{0, "No HTTP response"}), "HTTP 0: No HTTP response", "HTTP 0: No HTTP response"},
      {E(E::ServerError{500, ""}), "HTTP 500: ", "HTTP 500: "},
      {E(E::SignInFailed{"as it came"}), "as it came", "as it came"},
      {E(E::InvalidGatewayURL{}), "Invalid Tarnhouse API gateway URL.", "Geçersiz Tarnhouse API geçit adresi."},
      {E(E::NotSignedIn{}), "Connect your " + host + " account first to use Tarnhouse Credits.",
       "Tarnhouse Kredisi kullanmak için önce " + host + " hesabınızı bağlayın."},
      {E(E::Unauthorized{}), "Your Tarnhouse session expired. Please reconnect your " + host + " account.",
       "Tarnhouse oturumunuzun süresi doldu. Lütfen " + host + " hesabınızı yeniden bağlayın."},
      {E(E::SignInTimedOut{}), "Browser sign-in timed out. Please try connecting again.",
       "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin."},
      {E(E::SignInCancelled{}), "Sign-in was cancelled.", "Hesap bağlantısı iptal edildi."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::en), c.en);
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::tr), c.tr);
  }
  EXPECT_EQ(E(E::ServerError{1, "a"}), E(E::ServerError{1, "a"}));
  // Same case and same message, but another status: equality has to look at the contents and not
  // just at the kind of error.
  EXPECT_FALSE(E(E::ServerError{1, "a"}) == E(E::ServerError{2, "a"}));
}

}  // namespace
