/*
 * Tests the account store: signing in and out, refreshing, budget changes, portal pages, and the
 * health and balance values derived from its state. The first fixture connects a real account
 * manager to a local HTTP server and records opened addresses instead of opening them; its tests
 * start an operation and run the main queue until the completion arrives. The second fixture sets
 * up no server and sets the store's fields directly. Those fields are wrappers read with a leading
 * *, so an optional inside one needs a second * or ->.
 */
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::runMainQueueUntil;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

namespace {

using Health = TarnCreditsHealthStatus;

// 5,000,000 micros is 5 dollars, high enough to count as healthy. The model list below has one
// provider, which is the count the state table expects after a refresh.
const char* healthyProfile = R"({"email":"a@b.test","available_micros":5000000,"portal_url":"https://portal.test/"})";
const char* modelsJSON =
    R"({"credit_unit_micros":1000,"aliases":[],"providers":[{"id":"p","name":"P","description":"d",)"
    R"("status":"ok","price_multiplier":1.0,"hold_usd":0.05,"models":["m1"]}]})";

// Built from the error itself so the expected text follows its wording. It is called inside the
// test body, after the fixture has set LANGUAGE.
std::string unauthorizedText() { return TarnCreditsError(TarnCreditsError::Unauthorized{}).description(); }

class TarnCreditsAccountStoreNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  ScopedEnv language{"LANGUAGE", "en"};
  TempDir folder;
  TestHttpServer gateway;
  // Member order matters from here on: the manager needs the folder and the running gateway, and
  // the store needs the manager. The store is declared last, so the fixture lets go of it before
  // the opened list that its callback writes to.
  std::shared_ptr<TarnCreditsAccountManager> manager = std::make_shared<TarnCreditsAccountManager>(
      TarnCreditsAccountManagerOptions{.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")});
  std::vector<std::string> opened;
  std::shared_ptr<TarnCreditsAccountStore> store =
      TarnCreditsAccountStore::create({.manager = manager, .openURL = [this](const std::string& address) {
                                         opened.push_back(address);
                                         return true;
                                       }});

  void SetUp() override {
    // These are the answers of a working gateway. A test that registers the same method and path
    // again gets its own answer from then on.
    gateway.on("GET", "/v1/me", TestHttpReply::json(healthyProfile));
    gateway.on("GET", "/v1/ai/models", TestHttpReply::json(modelsJSON));
    gateway.on("POST", "/v1/logout", TestHttpReply::json("{}"));
  }

  // Runs an asynchronous store operation to its end on the main queue.
  void await(const std::function<void(std::function<void()>)>& operation) {
    // The operation may finish at once, as a dropped refresh does; done is then already true when
    // the wait starts. A failed ASSERT in this helper leaves the helper but not the calling test.
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(runMainQueueUntil([&] { return done; }));
  }
  bool awaitResult(const std::function<void(std::function<void(bool)>)>& operation) {
    std::optional<bool> result;
    operation([&](bool value) { result = value; });
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns bool. After a timeout the result reads as false.
    EXPECT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }
  std::size_t requestsTo(const std::string& path) const {
    std::size_t n = 0;
    // Adds 1 for each request whose path matches, whatever its method.
    for (const auto& request : gateway.requests()) n += request.path == path;
    return n;
  }
};

// What the views see of the store at one moment.
struct Seen {
  // Gathering the values in one struct lets a table row state the whole expected state, and the
  // stream operator makes a mismatch readable. Health is printed as its number.
  bool signedIn;
  Health health;
  std::optional<std::int64_t> availableMicros;
  std::size_t providers;
  std::optional<std::string> lastError;
  bool synced;
  bool tokenSaved;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{signedIn " << s.signedIn << ", health " << static_cast<int>(s.health) << ", micros "
               << (s.availableMicros ? std::to_string(*s.availableMicros) : "-") << ", providers " << s.providers
               << ", error " << s.lastError.value_or("-") << ", synced " << s.synced << ", token " << s.tokenSaved
               << "}";
  }
};

TEST_F(TarnCreditsAccountStoreNetwork, StateThroughSignInRefreshLowBalanceAndSignOut) {
  struct Step {
    const char* name;
    std::function<void()> act;
    Seen expected;
  };
  // The steps run in order on one store, and each starts from the state the previous one left, so
  // a row cannot be moved or removed alone. A refresh without a token still counts as synced. The
  // live balance reports change the profile but keep the provider: 1.5 dollars becomes 1,500,000
  // micros and a warning, and 0 credits becomes 0 micros and critical.
  const std::vector<Step> steps = {
      {"at start", [] {}, {false, Health::disconnected, std::nullopt, 0, std::nullopt, false, false}},
      {"refresh without a token",
       [&] { await([&](auto done) { store->refresh(done); }); },
       {false, Health::disconnected, std::nullopt, 0, std::nullopt, true, false}},
      {"signed in elsewhere, refresh",
       [&] {
         // The token is saved through the manager, not the store, as another app sharing the file
         // would do. The store learns of it at the next refresh.
         manager->saveToken("tok");
         await([&](auto done) { store->refresh(done); });
       },
       {true, Health::healthy, 5'000'000, 1, std::nullopt, true, true}},
      {"an AI answer reports 1.5 dollars left",
       [&] { store->applyLiveBillingBalance(1.5, std::nullopt); },
       {true, Health::warning, 1'500'000, 1, std::nullopt, true, true}},
      {"then nothing left",
       [&] { store->applyLiveBillingBalance(std::nullopt, 0); },
       {true, Health::critical, 0, 1, std::nullopt, true, true}},
      {"the gateway refuses the token",
       [&] {
         // A 401 drops the profile and the sign-in and sets the error, but the provider list and
         // the saved token remain. The sign-out step after it clears those and the error, while
         // the sync time stays.
         gateway.on("GET", "/v1/me", TestHttpReply::json(R"({"error":"expired"})", 401));
         await([&](auto done) { store->refresh(done); });
       },
       {false, Health::disconnected, std::nullopt, 1, unauthorizedText(), true, true}},
      {"sign out",
       [&] { await([&](auto done) { store->signOut(done); }); },
       {false, Health::disconnected, std::nullopt, 0, std::nullopt, true, false}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const Seen seen{*store->isSignedIn,
                    store->healthStatus(),
                    store->profile->has_value() ? std::optional((*store->profile)->availableMicros) : std::nullopt,
                    store->activeAIProviders->size(),
                    *store->lastError,
                    store->lastSyncedAt->has_value(),
                    manager->savedToken().has_value()};
    EXPECT_EQ(seen, step.expected);
    EXPECT_FALSE(*store->isRefreshing);
  }
  // One logout request over all the steps means the refused token did not cause one; it came from
  // the sign-out.
  EXPECT_EQ(requestsTo("/v1/logout"), 1u);
}

TEST_F(TarnCreditsAccountStoreNetwork, ASecondRefreshWhileOneRunsIsDropped) {
  manager->saveToken("tok");
  // The delay keeps the first refresh open while the second is started and the checks below run.
  gateway.on("GET", "/v1/me", TestHttpReply{.status = 200, .body = healthyProfile, .headDelay = 500ms});
  bool firstDone = false;
  bool secondDone = false;
  store->refresh([&] { firstDone = true; });
  store->refresh([&] { secondDone = true; });
  // The main queue has not run since the second call, so its completion must have been called
  // before refresh returned.
  EXPECT_TRUE(secondDone);  // at once, without waiting for the first
  EXPECT_FALSE(firstDone);
  EXPECT_TRUE(*store->isRefreshing);
  ASSERT_TRUE(runMainQueueUntil([&] { return firstDone; }));
  EXPECT_EQ(requestsTo("/v1/me"), 1u);
  EXPECT_TRUE(*store->isSignedIn);
}

TEST_F(TarnCreditsAccountStoreNetwork, ARefreshThatEndsAfterASignOutDoesNotSignBackIn) {
  manager->saveToken("tok");
  gateway.on("GET", "/v1/me", TestHttpReply{.status = 200, .body = healthyProfile, .headDelay = 600ms});
  bool refreshed = false;
  store->refresh([&] { refreshed = true; });
  // Waits until the refresh has reached the gateway, so the sign-out happens while its answer is
  // still pending.
  ASSERT_TRUE(gateway.waitForRequests(1, 5s));
  await([&](auto done) { store->signOut(done); });
  EXPECT_FALSE(*store->isSignedIn);
  // Signing out ends the refreshing state even though the old request is still open.
  EXPECT_FALSE(*store->isRefreshing);
  // The late refresh still calls its completion, but its healthy profile must be discarded.
  // Otherwise the user would appear signed in again without a token.
  ASSERT_TRUE(runMainQueueUntil([&] { return refreshed; }));
  EXPECT_FALSE(*store->isSignedIn);
  EXPECT_FALSE(store->profile->has_value());
  EXPECT_FALSE(*store->isRefreshing);
}

TEST_F(TarnCreditsAccountStoreNetwork, AFailedRefreshKeepsTheAccountAndAFailingModelListShowsNothing) {
  manager->saveToken("tok");
  gateway.on("GET", "/v1/ai/models", TestHttpReply::json("{}", 500));
  await([&](auto done) { store->refresh(done); });
  EXPECT_TRUE(*store->isSignedIn);
  // A failing model list does not fail the refresh: the sign-in succeeds, no error is shown, and
  // the provider list is empty.
  EXPECT_EQ(*store->lastError, std::nullopt);
  EXPECT_TRUE(store->activeAIProviders->empty());
  // A copy of the sync time, to show below that a failed refresh does not move it.
  const auto synced = *store->lastSyncedAt;

  gateway.on("GET", "/v1/me", TestHttpReply{.status = 502, .body = "bad gateway"});
  await([&](auto done) { store->refresh(done); });
  EXPECT_TRUE(*store->isSignedIn);  // the previous profile stays
  EXPECT_TRUE(store->profile->has_value());
  // The error text joins the status and the body of the answer. Unlike a 401, a 502 says nothing
  // about the token, so the account stays signed in.
  EXPECT_EQ(*store->lastError, "HTTP 502: bad gateway");
  EXPECT_EQ(*store->lastSyncedAt, synced);
}

TEST_F(TarnCreditsAccountStoreNetwork, RefreshIfStaleFollowsAgeAndTheSharedToken) {
  manager->saveToken("tok");
  await([&](auto done) { store->refreshIfStale(300, done); });  // never synced
  EXPECT_EQ(requestsTo("/v1/me"), 1u);
  // The completion is called here too, although no request is sent; otherwise await would time
  // out.
  await([&](auto done) { store->refreshIfStale(300, done); });  // fresh, token and sign-in agree
  EXPECT_EQ(requestsTo("/v1/me"), 1u);
  await([&](auto done) { store->refreshIfStale(0, done); });  // any age is old enough
  EXPECT_EQ(requestsTo("/v1/me"), 2u);

  // Another app of the suite signed out through the shared file.
  TarnCreditsAccountManager({.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")})
      .clearLocalToken();
  // The last sync is recent, but the store is signed in while the file has no token. That mismatch
  // is enough to act on: the store signs out without asking for the profile, so the count stays at
  // 2.
  await([&](auto done) { store->refreshIfStale(300, done); });
  EXPECT_FALSE(*store->isSignedIn);
  EXPECT_EQ(requestsTo("/v1/me"), 2u);
}

TEST_F(TarnCreditsAccountStoreNetwork, BudgetChangesRunOneAtATimeAndNameTheCurrentApp) {
  manager->saveToken("tok");
  gateway.on("PUT", "/v1/app-budgets", TestHttpReply{.status = 200, .body = "{}", .headDelay = 300ms});
  std::optional<bool> first;
  // A blank app name stands for the running app, which the request body checked below has to name.
  store->saveAppBudget({.app = "   ", .dailyLimitCredits = 5}, [&](bool ok) { first = ok; });
  EXPECT_TRUE(*store->isSavingBudget);
  // The first change is still waiting for its delayed answer, so this one is refused with false
  // and not queued.
  EXPECT_FALSE(awaitResult([&](auto done) { store->saveAppBudget({.app = "Other"}, done); }));
  ASSERT_TRUE(runMainQueueUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*store->isSavingBudget);

  // A single entry proves two things: the refused change for Other was not sent, and the blank
  // name was replaced before sending.
  std::vector<std::string> savedFor;
  for (const auto& request : gateway.requests())
    if (request.method == "PUT") savedFor.push_back(Json::parse(request.body)["app"]);
  EXPECT_EQ(savedFor, std::vector<std::string>{TarnFeedbackService::resolvedCurrentAppName()});
  EXPECT_EQ(requestsTo("/v1/me"), 1u);  // refreshed after the change

  gateway.on("DELETE", "/v1/app-budgets/Gone", TestHttpReply{.status = 500, .body = "no"});
  EXPECT_FALSE(awaitResult([&](auto done) { store->deleteAppBudget("Gone", done); }));
  EXPECT_EQ(*store->lastError, "HTTP 500: no");
  EXPECT_EQ(requestsTo("/v1/me"), 1u);  // no refresh after a failure
}

TEST_F(TarnCreditsAccountStoreNetwork, PortalPagesOpenOnlyAsWebPages) {
  // There is no profile yet, so the default portal address is used.
  store->openTopUpPage(TarnLanguage::tr);
  store->profile = TarnCreditAccountProfile{.portalUrl = "https://portal.test/"};
  store->openTopUpPage(TarnLanguage::de);
  store->openBudgetsPage(TarnLanguage::tr);
  // The portal address comes from the profile, so its scheme has to be checked before opening.
  // These three are not web addresses and must add nothing to the opened list, which ends with the
  // three earlier pages.
  for (const char* hostile : {"file:///etc", "javascript:alert(1)//", "smb://host/share"}) {
    store->profile = TarnCreditAccountProfile{.portalUrl = hostile};
    store->openTopUpPage(TarnLanguage::en);
    store->openBudgetsPage(TarnLanguage::en);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(TarnCreditsAccountManager::defaultPortalURL) + "/kredi",
                                              "https://portal.test/en/credits", "https://portal.test/kullanim"}));
}

// ---- derived values (no gateway) ------------------------------------------------------------

class TarnCreditsAccountStoreTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  TempDir folder;
  std::shared_ptr<TarnCreditsAccountStore> store =
      TarnCreditsAccountStore::create({.manager = std::make_shared<TarnCreditsAccountManager>(
                                           TarnCreditsAccountManagerOptions{.accountDirectory = folder.path()})});
};

TEST_F(TarnCreditsAccountStoreTest, HealthRules) {
  const std::string app = TarnFeedbackService::resolvedCurrentAppName();
  const TarnBudgetWarning info{.kind = "k", .severity = "info", .message = "m"};
  // The mixed letter case shows that severity is compared without regard to case.
  const TarnBudgetWarning critical{.kind = "k", .severity = "CrItIcAl", .message = "m"};
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<TarnCreditAccountProfile> profile;
    Health expected;
  };
  auto account = [](TarnCreditAccountProfile p) {
    // A balance of 0 is critical by itself and would hide the rule a row is meant to test, so it
    // is replaced by 5 dollars. The row for an empty balance builds its profile directly for that
    // reason.
    if (p.availableMicros == 0) p.availableMicros = 5'000'000;
    return std::optional(p);
  };
  // A limit counts as nearly reached at 80 of 100, a ratio of 0.8. A limit of 0 is ignored, though
  // 80 credits were spent, and a ratio that is not a number raises no warning. The last row finds
  // the app's cap in the list by name, ignoring letter case.
  const std::vector<Case> cases = {
      {"signed in without a profile", true, std::nullopt, Health::disconnected},
      {"profile while signed out", false, account({}), Health::disconnected},
      {"healthy", true, account({}), Health::healthy},
      {"nothing available", true, TarnCreditAccountProfile{.availableMicros = 0}, Health::critical},
      {"cap exceeded", true, account({.currentAppBudget = TarnAppBudgetStatus{.app = app, .exceeded = true}}),
       Health::critical},
      {"critical warning", true, account({.budgetWarnings = std::vector{critical}}), Health::critical},
      {"any warning", true, account({.budgetWarnings = std::vector{info}}), Health::warning},
      {"low balance without cap", true, account({.lowBalance = true}), Health::warning},
      {"80 of 100 spent today", true,
       account(
           {.currentAppBudget = TarnAppBudgetStatus{.app = app, .dailyLimitCredits = 100, .spentTodayCredits = 80}}),
       Health::warning},
      {"a daily limit of 0 does not count", true,
       account({.currentAppBudget = TarnAppBudgetStatus{.app = app, .dailyLimitCredits = 0, .spentTodayCredits = 80}}),
       Health::healthy},
      {"monthly ratio", true, account({.currentAppBudget = TarnAppBudgetStatus{.app = app, .monthlyRatio = 0.85}}),
       Health::warning},
      {"a ratio that is not a number", true,
       account({.currentAppBudget = TarnAppBudgetStatus{.app = app, .dailyRatio = std::nan("")}}), Health::healthy},
      {"near limit", true, account({.currentAppBudget = TarnAppBudgetStatus{.app = app, .nearLimit = true}}),
       Health::warning},
      {"listed cap in other letter case", true,
       account(
           {.appBudgets = std::vector{TarnAppBudgetStatus{.app = platform::text::uppercased(app), .exceeded = true}}}),
       Health::critical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store->isSignedIn = c.signedIn;
    store->profile = c.profile;
    EXPECT_EQ(store->healthStatus(), c.expected);
    // Being disconnected is not an alert, so this is true for just the warning and critical
    // states.
    EXPECT_EQ(store->hasWarningOrAlert(), c.expected == Health::warning || c.expected == Health::critical);
  }
}

TEST_F(TarnCreditsAccountStoreTest, ALiveBalanceWithoutAProfileMakesAProvisionalOne) {
  struct Case {
    std::optional<double> usd;
    std::optional<double> credits;
    std::optional<std::int64_t> micros;  // nothing: the store stays as it was
    bool low;
  };
  // Dollars win over credits when both are usable: 3.0 with 1 credit gives 3,000,000 micros, not
  // 1,000. A dollar value that is not a number gives way to the credits, so 2000 credits of 1,000
  // micros make 2,000,000. Negative amounts become 0. An infinite amount with no credits changes
  // nothing. Of these balances, 1,500,000 counts as low and 2,000,000 does not.
  const std::vector<Case> cases = {
      {1.5, std::nullopt, 1'500'000, true},
      {std::nullopt, 2500, 2'500'000, false},
      {3.0, 1, 3'000'000, false},
      {-4, std::nullopt, 0, true},
      {std::nan(""), 2000, 2'000'000, false},
      {std::nullopt, std::nullopt, std::nullopt, false},
      {INFINITY, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Each row needs a store without a profile, since the provisional one made by an earlier row
    // would remain. The manager can be shared.
    auto fresh = TarnCreditsAccountStore::create({.manager = store->manager()});
    fresh->applyLiveBillingBalance(c.usd, c.credits);
    if (!c.micros) {
      EXPECT_FALSE(*fresh->isSignedIn);
      EXPECT_FALSE(fresh->lastSyncedAt->has_value());
      // No profile was made, so the checks below, which read one, are skipped.
      continue;
    }
    ASSERT_TRUE(fresh->profile->has_value());
    const auto& p = **fresh->profile;
    EXPECT_EQ(p.availableMicros, *c.micros);
    EXPECT_EQ(p.balanceMicros, *c.micros);
    // The report carries no unit size, so the provisional profile takes 1,000 micros per credit,
    // the same factor that turns 2500 credits into 2,500,000 micros.
    EXPECT_EQ(p.creditUnitMicros, 1000);
    EXPECT_EQ(p.lowBalance, c.low);
    EXPECT_EQ(p.portalUrl, TarnCreditsAccountManager::defaultPortalURL);
    EXPECT_TRUE(*fresh->isSignedIn);
    EXPECT_TRUE(fresh->lastSyncedAt->has_value());
  }
}

TEST_F(TarnCreditsAccountStoreTest, CurrentAppNameComesFromTheProfilesCapOrTheRunningApp) {
  EXPECT_EQ(store->currentAppName(), TarnFeedbackService::resolvedCurrentAppName());
  store->profile = TarnCreditAccountProfile{.currentAppBudget = TarnAppBudgetStatus{.app = "Named"}};
  EXPECT_EQ(store->currentAppName(), "Named");
  // An empty name in the profile's cap counts as no name, so the running app is used again.
  store->profile = TarnCreditAccountProfile{.currentAppBudget = TarnAppBudgetStatus{.app = ""}};
  EXPECT_EQ(store->currentAppName(), TarnFeedbackService::resolvedCurrentAppName());
}

}  // namespace
