/*
 * Drives TarnCreditsAccountManager against a local HTTP server and checks both directions: the
 * requests that go out, and what the replies turn into as results, exceptions and saved tokens. A
 * test registers a reply with gateway.on, calls the manager, then reads requests() or
 * savedToken(), so the reply has to be in place before the call. Calls made on behalf of an
 * account also need a saved token first, or they fail before anything is sent. The saved token is
 * the state that links the calls: approval and redemption write it, later calls send it and
 * sign-out clears it.
 */
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TestHttpServer;

namespace {

using CreditsError = TarnCreditsError;

// Runs `call` and returns the TarnCreditsError it throws.
CreditsError creditsErrorOf(const std::function<void()>& call) {
  // Other exception types are not caught here: they leave the helper and fail the running test.
  try {
    call();
  } catch (const CreditsError& error) {
    return error;
  }
  // ADD_FAILURE records the failure but does not end the function, so a value must still be
  // returned. No caller in these tests expects SignInCancelled, so the comparison that follows
  // does not pass by accident.
  ADD_FAILURE() << "no TarnCreditsError thrown";
  return CreditsError(CreditsError::SignInCancelled{});
}

const char* profileJSON = R"({"email":"a@b.test","available_micros":5000000,"held_micros":0})";
// A models reply with a key left out does not decode, so this one carries the full set even where
// a test looks at none of the values.
const char* fastAliasModelsJSON =
    R"({"credit_unit_micros":1000,"aliases":["fast"],"providers":[{"id":"p","name":"P","description":"d",)"
    R"("status":"ok","price_multiplier":1.0,"hold_usd":0.05,"models":["m1"]}]})";
const char* deviceJSON =
    R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":"https://portal.test/device",)"
    R"("verification_uri_complete":"https://portal.test/device?c=ABCD","expires_in":600,"interval":5})";

// googletest builds a new fixture object for each TEST_F, so the server's recorded requests, its
// routes and the account folder start fresh and the tests do not depend on their order.
class TarnCreditsGatewayNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  TempDir folder;
  TestHttpServer gateway;
  // Stays the last member: its initialiser reads folder and gateway, and members are built in the
  // order of declaration. Destruction runs the other way, so the manager goes before the server
  // and the directory it points at.
  TarnCreditsAccountManager manager{{.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")}};

  // Returns by value, so a test holds a snapshot that later calls do not change.
  std::vector<TestHttpRequest> requests() const { return gateway.requests(); }
};

// ---- the requests as sent ------------------------------------------------------------

TEST_F(TarnCreditsGatewayNetwork, EveryCallSendsItsMethodPathHeadersAndBody) {
  // Saved before the sign-in calls on purpose: those must leave the token out even though one is
  // there to send.
  manager.saveToken("tok-1");
  gateway.on("POST", "/v1/device/code", TestHttpReply::json(deviceJSON));
  // A 400 that says authorization_pending is an ordinary poll result, so the call below returns
  // Pending and does not throw.
  gateway.on("POST", "/v1/device/token", TestHttpReply::json(R"({"error":"authorization_pending"})", 400));
  gateway.on("POST", "/v1/connect/token", TestHttpReply::json(R"({"access_token":"tok-2"})"));
  gateway.on("GET", "/v1/me", TestHttpReply::json(profileJSON));
  gateway.on("PUT", "/v1/app-budgets", TestHttpReply::json(R"({"app":"ZivuZove"})"));
  gateway.on("DELETE", "/v1/app-budgets/a/b c", TestHttpReply::json("{}"));  // routed by the decoded path
  gateway.on("GET", "/v1/ai/models", TestHttpReply::json(fastAliasModelsJSON));
  gateway.on("POST", "/v1/logout", TestHttpReply::json("{}"));

  EXPECT_EQ(manager.startDeviceSignIn("ZivuZove").userCode, "ABCD-EFGH");
  EXPECT_EQ(manager.pollDeviceSignIn("dc"), TarnDevicePollResult(TarnDevicePollPending{}));
  manager.fetchProfile();
  // The padded name must arrive as "ZivuZove", the monthly limit of 0 as null, and the threshold,
  // which is not set here, must have no key in the body.
  manager.saveAppBudget({.app = "  ZivuZove ", .dailyLimitCredits = 100, .monthlyLimitCredits = 0});
  // The slash inside the name has to be escaped as %2F, or it would split the name into two path
  // segments. The space becomes %20, which gives the target a/b c is expected under: a%2Fb%20c.
  manager.deleteAppBudget("a/b c");
  manager.fetchAvailableAIProviders();
  // Replaces tok-1 by tok-2 in the store, so the place of this call just before signOut decides
  // which token the logout carries.
  EXPECT_EQ(manager.redeemConnectCode("code-1", "verifier-1"), "tok-2");
  manager.signOut();

  // One row per request, in the order of the calls above; a call added or moved there needs the
  // same change in this table.
  struct Expected {
    const char* method;
    const char* target;
    std::optional<std::string> token;  // nothing: no Authorization and no app header
    std::optional<Json> body;
  };
  const std::vector<Expected> expected = {
      {"POST", "/v1/device/code", std::nullopt, Json{{"client", "ZivuZove macOS"}}},
      {"POST", "/v1/device/token", std::nullopt, Json{{"device_code", "dc"}}},
      {"GET", "/v1/me", "tok-1", std::nullopt},
      {"PUT", "/v1/app-budgets", "tok-1",
       Json{{"app", "ZivuZove"}, {"daily_limit_credits", 100.0}, {"monthly_limit_credits", nullptr}}},
      {"DELETE", "/v1/app-budgets/a%2Fb%20c", "tok-1", std::nullopt},
      {"GET", "/v1/ai/models", "tok-1", std::nullopt},
      {"POST", "/v1/connect/token", std::nullopt, Json{{"code", "code-1"}, {"code_verifier", "verifier-1"}}},
      // The redemption saved its token, so the sign-out sends that one.
      {"POST", "/v1/logout", "tok-2", std::nullopt},
  };
  const auto sent = requests();
  // An ASSERT, since the loop below indexes sent by the rows of expected and would read past its
  // end if a request were missing.
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].target);
    const auto& request = sent[i];
    EXPECT_EQ(request.method, expected[i].method);
    // The target is compared in its escaped form, which is how the %2F in the delete path can be
    // seen at all; the route above matches the decoded path.
    EXPECT_EQ(request.target, expected[i].target);
    if (expected[i].token) {
      EXPECT_EQ(request.header("Authorization"), "Bearer " + *expected[i].token);
      EXPECT_EQ(request.header("X-Tarnhold-App"), TarnCreditsAccountManager::currentAppHeader());
    } else {
      // Counting the headers tells one that is absent from one that was sent with an empty value.
      EXPECT_EQ(request.headerCount("Authorization"), 0u);
      EXPECT_EQ(request.headerCount("X-Tarnhold-App"), 0u);
    }
    if (expected[i].body) {
      EXPECT_EQ(request.header("Content-Type"), "application/json");
      // Both sides are compared as parsed values, so spacing in the sent text does not matter.
      EXPECT_EQ(Json::parse(request.body), *expected[i].body);
    } else {
      EXPECT_EQ(request.headerCount("Content-Type"), 0u);
      EXPECT_TRUE(request.body.empty());
    }
  }
  EXPECT_EQ(manager.savedToken(), std::nullopt);  // signed out
}

// The two limits and the threshold follow different rules. A limit that is unset or 0 is sent as
// null, while an unset threshold has no key at all and one of -1 is sent as null. A client that
// sent null for an unset threshold would make the two cases look the same to the gateway.
TEST_F(TarnCreditsGatewayNetwork, CapBodyLeavesOutAnAbsentThresholdAndNullsOneOfZeroOrLess) {
  manager.saveToken("tok");
  gateway.on("PUT", "/v1/app-budgets", TestHttpReply::json("{}"));
  manager.saveAppBudget({.app = "A", .dailyLimitCredits = 0});
  manager.saveAppBudget({.app = "A", .monthlyLimitCredits = 50, .lowBalanceThresholdCredits = -1});
  manager.saveAppBudget({.app = "A", .lowBalanceThresholdCredits = 25});
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Json::parse(sent[0].body),
            (Json{{"app", "A"}, {"daily_limit_credits", nullptr}, {"monthly_limit_credits", nullptr}}));
  EXPECT_EQ(Json::parse(sent[1].body), (Json{{"app", "A"},
                                             {"daily_limit_credits", nullptr},
                                             {"monthly_limit_credits", 50.0},
                                             {"low_balance_threshold_credits", nullptr}}));
  // Only the threshold is of interest here; the null limits were covered by the first body.
  EXPECT_EQ(Json::parse(sent[2].body)["low_balance_threshold_credits"], 25.0);
}

// No token is saved, yet the request goes out: an override that is present but empty counts as the
// token to use. Without an override the same call would fail with NotSignedIn.
TEST_F(TarnCreditsGatewayNetwork, AnEmptyOverrideIsSentAsItIs) {
  gateway.on("GET", "/v1/me", TestHttpReply::json(profileJSON));
  manager.fetchProfile(std::string());
  ASSERT_EQ(requests().size(), 1u);
  // The test server trims header values; the bytes on the wire are exact.
  EXPECT_NE(requests()[0].raw.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << requests()[0].raw;
}

// ---- answers ------------------------------------------------------------------------------

TEST_F(TarnCreditsGatewayNetwork, UnsuccessfulAnswersMapTo401OrAServerErrorWithTheBody) {
  manager.saveToken("tok");
  // The call is stored as a function and run in the loop, after the replies for its row have been
  // registered.
  struct Case {
    const char* name;
    TestHttpReply reply;
    std::function<void()> call;
    CreditsError expected;
  };
  TestHttpReply plain{.status = 500, .headers = {{"Content-Type", "text/plain"}}, .body = "gateway down"};
  // These bytes are not valid UTF-8, so the expected error keeps the status 500 but has an empty
  // message.
  TestHttpReply binary{
      .status = 500, .headers = {{"Content-Type", "application/octet-stream"}}, .body = "\xff\xfe\x80"};
  // The last row pads its reply with 2 << 20 = 2,097,152 characters, twice the limit of 1 MiB. It
  // is reported as a ServerError although its status is 200, with a fixed text in place of the
  // body.
  const std::vector<Case> cases = {
      {"profile 401", TestHttpReply::json("{}", 401), [&] { manager.fetchProfile(); },
       CreditsError(CreditsError::Unauthorized{})},
      {"profile 500 text", plain, [&] { manager.fetchProfile(); },
       CreditsError(CreditsError::ServerError{500, "gateway down"})},
      {"profile 500 not UTF-8", binary, [&] { manager.fetchProfile(); },
       CreditsError(CreditsError::ServerError{500, ""})},
      {"models 401", TestHttpReply::json("{}", 401), [&] { manager.fetchAvailableAIProviders(); },
       CreditsError(CreditsError::Unauthorized{})},
      {"cap 401", TestHttpReply::json("{}", 401), [&] { manager.saveAppBudget({.app = "A"}); },
       CreditsError(CreditsError::Unauthorized{})},
      {"delete 404", TestHttpReply::json("nope", 404), [&] { manager.deleteAppBudget("A"); },
       CreditsError(CreditsError::ServerError{404, "nope"})},
      // The sign-in calls send no token, so a 401 there is only a status.
      {"device start 401", TestHttpReply::json("denied", 401), [&] { manager.startDeviceSignIn("Z"); },
       CreditsError(CreditsError::ServerError{401, "denied"})},
      // An answer past the limit is stopped there, whatever its status.
      {"profile past the limit", TestHttpReply::json(R"({"pad":")" + std::string(2 << 20, 'p') + R"("})"),
       [&] { manager.fetchProfile(); },
       CreditsError(
           CreditsError::ServerError{200, "The gateway's answer went past the limit of 1 MiB and was stopped."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's reply goes to every route used in the table, so a row needs to name only its call.
    // Registering a route again replaces the reply of the row before.
    for (const char* path : {"/v1/me", "/v1/ai/models", "/v1/device/code"}) {
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      gateway.on(path == std::string("/v1/device/code") ? "POST" : "GET", path, c.reply);
    }
    gateway.on("PUT", "/v1/app-budgets", c.reply);
    gateway.on("DELETE", "/v1/app-budgets/A", c.reply);
    EXPECT_EQ(creditsErrorOf(c.call), c.expected);
  }
}

// The error word in the body decides the result, not the status: authorization_pending is Pending
// under 400 and under 401 alike. An empty access_token is no approval, so the error beside it is
// read next. What has neither a usable token nor a known error word becomes a ServerError with
// status and body as received, even at 200.
TEST_F(TarnCreditsGatewayNetwork, DevicePollAnswers) {
  struct Case {
    int status;
    std::string body;
    std::optional<TarnDevicePollResult> result;  // nothing: a server error with status and body
  };
  const std::vector<Case> cases = {
      {400, R"({"error":"authorization_pending"})", TarnDevicePollPending{}},
      {400, R"({"error":"slow_down"})", TarnDevicePollSlowDown{}},
      {403, R"({"error":"access_denied"})", TarnDevicePollDenied{}},
      {400, R"({"error":"expired_token"})", TarnDevicePollExpired{}},
      {400, R"({"error":"invalid_grant"})", TarnDevicePollExpired{}},
      {401, R"({"error":"authorization_pending"})", TarnDevicePollPending{}},  // 401 means nothing here
      {200, R"({"access_token":"","error":"slow_down"})", TarnDevicePollSlowDown{}},
      {400, R"({"error":"server_melted"})", std::nullopt},
      {200, R"({"access_token":""})", std::nullopt},
      {200, "not json", std::nullopt},
      {500, R"(["error"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    gateway.on("POST", "/v1/device/token", TestHttpReply::json(c.body, c.status));
    if (c.result) {
      EXPECT_EQ(manager.pollDeviceSignIn("dc"), *c.result);
    } else {
      EXPECT_EQ(creditsErrorOf([&] { manager.pollDeviceSignIn("dc"); }),
                CreditsError(CreditsError::ServerError{c.status, c.body}));
    }
  }
  // Two of the replies carried an empty access_token, which must not have been stored as a token.
  EXPECT_EQ(manager.savedToken(), std::nullopt);
}

TEST_F(TarnCreditsGatewayNetwork, ApprovalAndRedemptionSaveTheTokenBeforeReturningIt) {
  // The gateway sees the token saved by the time the next request arrives.
  gateway.on("POST", "/v1/device/token", TestHttpReply::json(R"({"access_token":" dev-tok "})"));
  // The result holds the token exactly as the gateway sent it, blanks included, while the stored
  // copy is trimmed. Code that compares the two must allow for that.
  EXPECT_EQ(manager.pollDeviceSignIn("dc"), TarnDevicePollResult(TarnDevicePollApproved{" dev-tok "}));
  EXPECT_EQ(manager.savedToken(), "dev-tok");

  gateway.on("POST", "/v1/connect/token", TestHttpReply::json(R"({"access_token":"web-tok"})"));
  EXPECT_EQ(manager.redeemConnectCode("c", "v"), "web-tok");
  EXPECT_EQ(manager.savedToken(), "web-tok");
}

// A refusal can come with status 200: a token that is empty or not a string, a body that is not an
// object, or no body at all. Each is reported with the status and body as they came.
TEST_F(TarnCreditsGatewayNetwork, RedemptionRefusalsKeepTheOldToken) {
  manager.saveToken("old");
  const std::vector<std::pair<int, std::string>> refusals = {{400, R"({"error":"invalid_grant"})"},
                                                             {200, R"({"access_token":""})"},
                                                             {200, R"({"access_token":5})"},
                                                             {200, "[]"},
                                                             {200, ""}};
  for (const auto& [status, body] : refusals) {
    SCOPED_TRACE(body);
    gateway.on("POST", "/v1/connect/token", TestHttpReply::json(body, status));
    EXPECT_EQ(creditsErrorOf([&] { manager.redeemConnectCode("c", "v"); }),
              CreditsError(CreditsError::ServerError{status, body}));
  }
  // Checked once after all the refusals, so a single one that cleared or overwrote the token would
  // show here.
  EXPECT_EQ(manager.savedToken(), "old");
}

// A successful status means the cap was saved, so an unreadable body gives nothing back instead of
// an error. The budget may stand at the top level, under budget or under app_budget.
TEST_F(TarnCreditsGatewayNetwork, CapAnswersOfEveryShapeAfterASuccessfulStatus) {
  manager.saveToken("tok");
  const TarnAppBudgetStatus cap{.app = "Z", .dailyLimitCredits = 10};
  // In the fourth row app_budget would decode on its own, so the empty result shows that a budget
  // key that is present wins even when it is null. The sixth row fails because app is missing.
  const std::vector<std::pair<std::string, std::optional<TarnAppBudgetStatus>>> cases = {
      {R"({"app":"Z","daily_limit_credits":10})", cap},
      {R"({"budget":{"app":"Z","daily_limit_credits":10}})", cap},
      {R"({"app_budget":{"app":"Z","daily_limit_credits":10}})", cap},
      {R"({"budget":null,"app_budget":{"app":"Z"}})", std::nullopt},
      {R"({"budget":"Z"})", std::nullopt},
      {R"({"budget":{"daily_limit_credits":10}})", std::nullopt},
      {"", std::nullopt},
      {"ok", std::nullopt},
  };
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    gateway.on("PUT", "/v1/app-budgets", TestHttpReply::json(body));
    // The request sets no limits, so the daily limit of 10 in the expected value can come only
    // from the reply.
    EXPECT_EQ(manager.saveAppBudget({.app = "Z"}), expected);
  }
}

TEST_F(TarnCreditsGatewayNetwork, ARecordThatDoesNotDecodeFailsWithTheDecodingError) {
  manager.saveToken("tok");
  // The aliases key is missing. Unlike the cap answers above, which fall back to nothing, a models
  // reply that does not decode throws, and it throws the JSON error, not a TarnCreditsError.
  gateway.on("GET", "/v1/ai/models", TestHttpReply::json(R"({"credit_unit_micros":1000,"providers":[]})"));
  EXPECT_THROW(manager.fetchAvailableAIProviders(), platform::JsonDecodeError);
}

// ---- failures before any request ------------------------------------------------------------

TEST_F(TarnCreditsGatewayNetwork, NoTokenBlankAppOrBadAddressFailWithoutARequest) {
  // With no token, the blank app name below also gives NotSignedIn, so the token is checked before
  // the name. The name gets its own error only once a token is saved.
  EXPECT_EQ(creditsErrorOf([&] { manager.fetchProfile(); }), CreditsError(CreditsError::NotSignedIn{}));
  EXPECT_EQ(creditsErrorOf([&] { manager.saveAppBudget({.app = "  "}); }), CreditsError(CreditsError::NotSignedIn{}));
  manager.saveToken("tok");
  EXPECT_EQ(creditsErrorOf([&] { manager.saveAppBudget({.app = " \n "}); }),
            CreditsError(CreditsError::ServerError{400, "Missing app identifier."}));
  EXPECT_EQ(creditsErrorOf([&] { manager.deleteAppBudget("\t"); }),
            CreditsError(CreditsError::ServerError{400, "Missing app identifier."}));
  // The 400 errors above were therefore made by the manager itself and are not answers of the
  // gateway.
  EXPECT_TRUE(requests().empty());

  // Uses the same account folder as manager, so the last check can show that tokens are kept apart
  // by gateway. Its own token is saved first so that fetchProfile gets past the sign-in check and
  // fails on the address.
  TarnCreditsAccountManager broken({.accountDirectory = folder.path(), .gatewayURLOverride = "not an address"});
  broken.saveToken("tok");
  EXPECT_EQ(creditsErrorOf([&] { broken.fetchProfile(); }), CreditsError(CreditsError::InvalidGatewayURL{}));
  EXPECT_EQ(creditsErrorOf([&] { broken.startDeviceSignIn("Z"); }), CreditsError(CreditsError::InvalidGatewayURL{}));
  broken.signOut();  // still clears the token and reports nothing
  EXPECT_EQ(broken.savedToken(), std::nullopt);
  EXPECT_EQ(manager.savedToken(), "tok");  // another gateway's key
}

TEST_F(TarnCreditsGatewayNetwork, SignOutWithoutATokenSendsNothingAndAnUnreachableGatewayStillSignsOut) {
  manager.signOut();
  EXPECT_TRUE(requests().empty());

  TempDir other;
  // Nothing is expected to answer at this address, so the logout request fails. signOut must not
  // throw on that and must still drop the token.
  TarnCreditsAccountManager offline({.accountDirectory = other.path(), .gatewayURLOverride = "http://127.0.0.1:9"});
  offline.saveToken("tok");
  offline.signOut();
  EXPECT_EQ(offline.savedToken(), std::nullopt);
}

TEST_F(TarnCreditsGatewayNetwork, ASlowAnswerPastTheLimitIsTheTransportsTimeOut) {
  // The limit of 300 ms is a tenth of the 3 s that the server holds back its reply, so the
  // time-out comes well before the answer.
  TarnCreditsAccountManager impatient(
      {.accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/"), .requestTimeout = 300ms});
  impatient.saveToken("tok");
  gateway.on("GET", "/v1/me", TestHttpReply{.status = 200, .body = profileJSON, .headDelay = 3s});
  const auto started = std::chrono::steady_clock::now();
  // Caught by hand because a time-out arrives as the transport's HttpError, which creditsErrorOf
  // lets through.
  try {
    impatient.fetchProfile();
    ADD_FAILURE() << "no time-out";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.kind(), platform::HttpError::Kind::timedOut);
  }
  // The error kind alone would not show when the call ended. The bound of 2 s leaves room for a
  // slow machine and is still below the 3 s of a call that waited for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(TarnCreditsGatewayNetwork, AStopCancelsACallInFlight) {
  manager.saveToken("tok");
  gateway.on("GET", "/v1/me", TestHttpReply{.status = 200, .body = profileJSON, .headDelay = 5s});
  // Declared before the thread that uses it: the jthread joins when it is destroyed, which happens
  // first, so the source outlives the thread.
  std::stop_source stop;
  // Waits for the request to reach the server before stopping, so the stop meets a call in flight
  // and not one that has yet to start. The reply is held back for 5 s to leave time for that.
  std::jthread stopper([&] {
    gateway.waitForRequests(1, 5s);
    stop.request_stop();
  });
  try {
    // The nullopt means no override, so the saved token is sent.
    manager.fetchProfile(std::nullopt, stop.get_token());
    ADD_FAILURE() << "not cancelled";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.kind(), platform::HttpError::Kind::cancelled);
  }
}

TEST(TarnCreditsAccountManager, OnlyWebAddressesMayBeOpened) {
  // The scheme decides, and its case does not matter: HTTP passes as http does. An address without
  // a scheme is refused even when it looks like a web host, and so is an empty one.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://portal.test/en/credits", true},
      {"HTTP://portal.test/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"portal.test/en/credits", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(TarnCreditsAccountManager::isWebPageAddress(address), allowed) << address;
  }
}

}  // namespace
