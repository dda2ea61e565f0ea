/*
 * Checks the AI client in two stages: first its separate steps (building a request, reading an
 * answer, mapping a failure, wording errors, parsing balances) on literal inputs, then whole calls
 * against a local HTTP server. The request tests share a fixture with its own home and account
 * folder; most network tests use one that adds a server and a record of the reported balances. The
 * last test builds a client without a billing callback and drains the main queue itself, because
 * the balance then goes to the shared account store.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "TestSupport/AIClientHarness.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;

namespace {

using Error = TarnAIClientError;

// Both callers pass the path of a TempDir of their own, so the manager works in a folder that
// belongs to one test.
std::shared_ptr<TarnCreditsAccountManager> managerIn(const std::filesystem::path& folder) {
  return std::make_shared<TarnCreditsAccountManager>(TarnCreditsAccountManagerOptions{.accountDirectory = folder});
}

// Runs `call` and returns the TarnAIClientError it throws.
Error aiErrorOf(const std::function<void()>& call) {
  // Only the client's own error type is caught; another exception passes through and fails the
  // test by itself.
  try {
    call();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no TarnAIClientError thrown";
  // Needed only to satisfy the return type: the failure recorded above fails the test even where
  // EmptyResponse is the expected error.
  return Error(Error::EmptyResponse{});
}

// Members are built in declaration order, and the order counts: the manager needs the accounts
// folder, and the client needs the manager. GoogleTest creates a new fixture object per test, so a
// token saved in one test goes to that test's manager alone.
class TarnAIClientTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  TempDir accounts;
  std::shared_ptr<TarnCreditsAccountManager> manager = managerIn(accounts.path());
  TarnAIClient client{{.session = nullptr, .accountManager = manager, .onBillingUpdate = nullptr}};

  // The tests that use this helper only build requests and never send them, so nothing has to
  // listen at the endpoint. A key of nullopt means that the caller gave none, which is not the
  // same as a blank one.
  TarnAICompletionRequest requestFor(TarnAIProvider provider, std::optional<std::string> key = std::nullopt) {
    return {.systemPrompt = "sys",
            .userPrompt = "hi",
            .config = TarnAIConfig(provider, "http://127.0.0.1:9/chat"),
            .apiKey = std::move(key)};
  }
};

// ---- request building ----------------------------------------------------------------

TEST_F(TarnAIClientTest, OllamaSendsNoCredentialAndStreamFalse) {
  // A key is passed although Ollama needs none: the exact header list below then shows that it is
  // dropped, not merely optional.
  auto http = client.buildRequest(requestFor(TarnAIProvider::ollamaLocal, "secret"), false);
  EXPECT_EQ(http.method, "POST");
  EXPECT_EQ(http.headers, (std::vector<platform::HttpHeader>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(http.timeouts.idle, 90s);
  Json body = Json::parse(http.body);
  EXPECT_EQ(body["stream"], false);
  // The request names no model, so this is the default that TarnAIConfig picks for the provider; a
  // new default means a new value here.
  EXPECT_EQ(body["model"], "llama3.2");
  EXPECT_EQ(body["messages"], Json::parse(R"([{"role":"system","content":"sys"},{"role":"user","content":"hi"}])"));
}

TEST_F(TarnAIClientTest, HeadersAndStreamKeyFollowProviderAndMode) {
  // Must be saved before the cases run: the first credits case has no key and falls back on this
  // token, while the second brings its own key, which wins and is sent trimmed.
  manager->saveToken("saved-token");
  const std::string app = TarnCreditsAccountManager::currentAppHeader();
  struct Case {
    TarnAIProvider provider;
    std::optional<std::string> key;
    bool stream;
    std::vector<platform::HttpHeader> headers;
    // Here nullopt means that the body must have no stream key at all, which is different from
    // false. Ollama gets an explicit false for a whole reply, whereas the other two providers get
    // the key only when streaming.
    std::optional<bool> streamKey;
  };
  const platform::HttpHeader json{"Content-Type", "application/json"};
  const platform::HttpHeader sse{"Accept", "text/event-stream"};
  // Header lists are compared as vectors, so the rows also fix the order: content type, accept,
  // authorization, app. Ollama gets no Accept header even when it streams.
  const std::vector<Case> cases = {
      {TarnAIProvider::ollamaLocal, std::nullopt, true, {json}, true},
      {TarnAIProvider::openAI, "  key \n", false, {json, {"Authorization", "Bearer key"}}, std::nullopt},
      {TarnAIProvider::openAI, "key", true, {json, sse, {"Authorization", "Bearer key"}}, true},
      {TarnAIProvider::tarnHouseCredits,
       std::nullopt,
       false,
       {json, {"Authorization", "Bearer saved-token"}, {"X-Tarnhold-App", app}},
       std::nullopt},
      {TarnAIProvider::tarnHouseCredits,
       " own ",
       true,
       {json, sse, {"Authorization", "Bearer own"}, {"X-Tarnhold-App", app}},
       true},
  };
  for (const auto& c : cases) {
    auto http = client.buildRequest(requestFor(c.provider, c.key), c.stream);
    EXPECT_EQ(http.headers, c.headers) << platform::rawValue(c.provider) << " stream=" << c.stream;
    Json body = Json::parse(http.body);
    // The default handed to value() is the opposite of the expected flag, so a missing key fails
    // the check instead of passing as a match.
    if (c.streamKey) EXPECT_EQ(body.value("stream", !*c.streamKey), *c.streamKey);
    else EXPECT_FALSE(body.contains("stream")) << platform::rawValue(c.provider);
    EXPECT_EQ(http.timeouts.idle, c.stream ? 180s : 90s);
  }
}

// Unlike keys, prompts are not trimmed: the outer spaces and the final newline must survive.
// Parsing the body back also shows that quotes and non-ASCII letters come through the JSON
// escaping intact.
TEST_F(TarnAIClientTest, PromptsAreSentExactlyEvenWhenEmpty) {
  TarnAICompletionRequest request = requestFor(TarnAIProvider::ollamaLocal);
  request.systemPrompt = "";
  request.userPrompt = "  spaced \"quoted\" ünïcode\n";
  Json body = Json::parse(client.buildRequest(request, false).body);
  EXPECT_EQ(body["messages"][0]["content"], "");
  EXPECT_EQ(body["messages"][1]["content"], "  spaced \"quoted\" ünïcode\n");
}

TEST_F(TarnAIClientTest, MissingCredentialsAndBadEndpointsFailBeforeAnyTraffic) {
  struct Case {
    TarnAIProvider provider;
    std::string endpoint;
    std::optional<std::string> key;
    Error expected;
  };
  const Error missing(Error::MissingAPIKey{});
  const Error invalid(Error::InvalidEndpoint{});
  // A key of nothing but whitespace counts as missing, also for the credits provider when there is
  // no saved token to fall back on. The Ollama rows need no key, so the endpoint is the only thing
  // that can fail in them.
  const std::vector<Case> cases = {
      {TarnAIProvider::openAI, "http://127.0.0.1:9/c", std::nullopt, missing},
      {TarnAIProvider::openAI, "http://127.0.0.1:9/c", " \n ", missing},
      {TarnAIProvider::tarnHouseCredits, "http://127.0.0.1:9/c", std::nullopt, missing},  // no saved token
      {TarnAIProvider::tarnHouseCredits, "http://127.0.0.1:9/c", "   ", missing},
      {TarnAIProvider::ollamaLocal, "", std::nullopt, invalid},
      {TarnAIProvider::ollamaLocal, "http://local host/api/chat", std::nullopt, invalid},
      {TarnAIProvider::openAI, "http://exa mple.com/", std::nullopt, invalid},  // endpoint checked first
  };
  for (const auto& c : cases) {
    // The prompts keep their defaults, since the expected errors depend on the endpoint and the
    // key alone.
    TarnAICompletionRequest request{.config = TarnAIConfig(c.provider, c.endpoint), .apiKey = c.key};
    EXPECT_EQ(aiErrorOf([&] { client.buildRequest(request, false); }), c.expected) << c.endpoint;
  }
}

// ---- reply reading ----------------------------------------------------------------------

TEST(TarnAIClientContentTest, FindsTheAnswerInEveryKnownShape) {
  struct Case {
    const char* body;
    std::optional<std::string> answer;
  };
  // Blank and absent are different results: three spaces trim to an empty string, while a body
  // without a known shape gives nullopt. Only the first choice is considered, so in the row that
  // starts with plain text the well-formed second choice is not used.
  const std::vector<Case> cases = {
      {R"({"choices":[{"message":{"content":"  hello \n"}}]})", "hello"},
      {R"({"choices":[{"message":{"content":[{"text":"a"},{"image":1},{"text":"b"}]}}]})", "a\nb"},
      {R"({"choices":[{"message":{"content":[{"image":1}]}}],"response":" r "})", "r"},
      {R"({"choices":[{"message":{"content":7}}],"message":{"content":"m"}})", "m"},
      {R"({"message":{"role":"assistant","content":" ollama "}})", "ollama"},
      {R"({"response":"generated"})", "generated"},
      {R"({"choices":[{"message":{"content":"   "}}]})", ""},
      {R"({"choices":[]})", std::nullopt},
      {R"({"choices":["text",{"message":{"content":"x"}}]})", std::nullopt},
      {R"({"message":"plain"})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnAIClient::extractNonStreamingContent(Json::parse(c.body)), c.answer) << c.body;
  }
}

// Status 402 has two meanings. The budget code, matched in either letter case as an error code, as
// the error string or inside plain text, gives AppBudgetExceeded; without it the reply means
// InsufficientCredits. Other statuses become HttpError with the number kept.
TEST(TarnAIClientErrorMappingTest, MapsStatusAndBodyToTheClientsErrors) {
  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // A message wins over a code, so "Bad key" is kept and not "invalid_api_key", but an empty
  // message gives way to it, as with "rate_limited". The app name may stand inside the error
  // object or beside it. Plain text is trimmed, and the last body, which is not valid UTF-8,
  // yields an empty message.
  const std::vector<Case> cases = {
      {402, R"({"error":{"code":"APP_BUDGET_EXCEEDED","message":"Daily cap","app":"Notes"}})",
       Error(Error::AppBudgetExceeded{"Notes", "Daily cap"})},
      {402, "Sorry: App_Budget_Exceeded for today", Error(Error::AppBudgetExceeded{})},
      {402, R"({"message":"Top up please"})", Error(Error::InsufficientCredits{"Top up please"})},
      {402, R"({"error":"app_budget_exceeded","app":"Mail"})", Error(Error::AppBudgetExceeded{"Mail", std::nullopt})},
      {402, "", Error(Error::InsufficientCredits{})},
      {500, R"({"error":{"type":"server_error"}})", Error(Error::HttpError{500, "server_error"})},
      {404, "", Error(Error::HttpError{404, ""})},
      {401, R"({"error":{"message":"Bad key","code":"invalid_api_key"}})", Error(Error::HttpError{401, "Bad key"})},
      {429, R"({"code":"rate_limited","message":""})", Error(Error::HttpError{429, "rate_limited"})},
      {503, "  down for maintenance \n", Error(Error::HttpError{503, "down for maintenance"})},
      {500, std::string("\xff\xfe", 2), Error(Error::HttpError{500, ""})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnAIClient::parseHTTPError(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

TEST(TarnAIClientErrorMappingTest, CutsLongMessagesAtThreeHundredCharacters) {
  // The cut adds no ellipsis: exactly 300 of the 1000 characters remain.
  Error plain = TarnAIClient::parseHTTPError(500, std::string(1000, 'x'));
  EXPECT_EQ(plain.get<Error::HttpError>()->message, std::string(300, 'x'));
  // Characters as people see them: a flag is two code points and eight bytes.
  std::string flags;
  for (int i = 0; i < 310; ++i) flags += "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";
  Error cut = TarnAIClient::parseHTTPError(500, flags);
  // The 310 flags take 2480 bytes, and the cut must fall after 300 of them, at byte 2400. Counting
  // code points would keep only 150 flags, and counting bytes would split the 38th in the middle.
  EXPECT_EQ(cut.get<Error::HttpError>()->message, flags.substr(0, 300 * 8));
}

TEST(TarnAIClientErrorTextTest, DescribesEveryCaseInEnglishAndTurkish) {
  IsolatedHome home;
  // The host is read at run time and spliced into the expected texts, so the test fixes the
  // wording and the paths, which differ by language, but not the host itself.
  const std::string host = TarnCreditsAccountManager::portalHost();
  struct Case {
    Error error;
    std::string en;
    std::string tr;
  };
  // App names and details are trimmed, and blank ones count as absent: the second row falls back
  // to "This app" and loses the bracketed detail. An HttpError without a message still keeps the
  // colon and the space after its number.
  const std::vector<Case> cases = {
      {Error(Error::AppBudgetExceeded{" Notes ", " cap "}),
       "Notes reached its Tarnhouse credit spending limit. Increase or remove the limit from the Credits menu or " +
           host + "/en/usage, or switch to your own API key / local Ollama. (cap)",
       "Notes için belirlediğiniz Tarnhouse kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya " +
           host +
           "/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya "
           "geçebilirsiniz. (cap)"},
      {Error(Error::AppBudgetExceeded{"  ", "  "}),
       "This app reached its Tarnhouse credit spending limit. Increase or remove the limit from the Credits menu or " +
           host + "/en/usage, or switch to your own API key / local Ollama.",
       "Bu uygulama için belirlediğiniz Tarnhouse kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden "
       "veya " +
           host +
           "/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya "
           "geçebilirsiniz."},
      {Error(Error::InsufficientCredits{"low"}),
       "Insufficient Tarnhouse Credits. Top up at " + host +
           "/en/credits or switch to your own API key / local Ollama. (low)",
       "Tarnhouse Krediniz yetersiz. " + host +
           "/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz. (low)"},
      {Error(Error::HttpError{404, ""}), "HTTP 404: ", "HTTP 404: "},
      {Error(Error::InvalidEndpoint{}), "Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi."},
      {Error(Error::MissingAPIKey{}), "API key or Tarnhouse credit token is required for this provider.",
       "Bu sağlayıcı için API anahtarı veya Tarnhouse kredi jetonu gereklidir."},
      {Error(Error::EmptyResponse{}), "Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::en), c.en);
    EXPECT_EQ(c.error.localizedDescription(TarnLanguage::tr), c.tr);
  }
}

TEST(TarnAIClientBalanceTest, ReadsNumbersAndTextsButOnlyFiniteOnes) {
  struct Case {
    Json value;
    std::optional<double> expected;
  };
  // The whole text has to be a number: outer whitespace, a plus sign and an exponent are accepted,
  // but "12abc" is not cut down to 12. Number parsers commonly accept "inf" and "nan", so
  // finiteness is a rule of its own. A JSON true is refused and not read as 1.
  const std::vector<Case> cases = {
      {2.5, 2.5},
      {12, 12.0},
      {"12", 12.0},
      {" 3.25\n", 3.25},
      {"+4", 4.0},
      {"1e3", 1000.0},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {true, std::nullopt},
      {Json(), std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TarnAIClient::parseFiniteDouble(c.value), c.expected) << c.value.dump();
}

TEST(TarnAIClientBalanceTest, PrefersTheBodyAndFallsBackToHeadersPerValue) {
  platform::HttpResponseHead head;
  // One name is in lower case and the other in mixed case, because HTTP header names are matched
  // without regard to case.
  head.headers = {{"x-tarnhold-available-usd", "7.5"}, {"X-Tarnhold-Credits-Available", "7500"}};
  // 2500000 micros make 2.5 dollars and the text "12" makes 12 credits. Both come from the body,
  // so 7.5 and 7500 in the headers are ignored.
  Json micros = Json::parse(R"({"tarnhouse_billing":{"available_micros":2500000,"credits_available":"12"}})");
  EXPECT_EQ(TarnAIClient::extractBillingBalance(&head, &micros), (TarnBillingBalance{2.5, 12.0}));
  // The dollar amount wins over the micros beside it, which would give 0.000099. The body has no
  // credits, so these come from the header: one balance can mix both sources.
  Json usdOnly = Json::parse(R"({"tarnhouse_billing":{"available_usd":"1.5","available_micros":99}})");
  EXPECT_EQ(TarnAIClient::extractBillingBalance(&head, &usdOnly), (TarnBillingBalance{1.5, 7500.0}));
  EXPECT_EQ(TarnAIClient::extractBillingBalance(&head, nullptr), (TarnBillingBalance{7.5, 7500.0}));
  // Without a head there is nothing to fall back on, so the missing credits stay unset and do not
  // become zero.
  EXPECT_EQ(TarnAIClient::extractBillingBalance(nullptr, &usdOnly), (TarnBillingBalance{1.5, std::nullopt}));
  platform::HttpResponseHead infinite;
  // An infinite amount is dropped, which leaves the balance without a value.
  infinite.headers = {{"X-Tarnhold-Available-Usd", "inf"}};
  EXPECT_FALSE(TarnAIClient::extractBillingBalance(&infinite, nullptr).hasAny());
}

// ---- against a real server --------------------------------------------------------------

class TarnAIClientNetwork : public ::testing::Test, protected testsupport::AIClientHarness {
 protected:
  TestHttpServer server;

  // The default key lets tests about other matters pass the credential check; pass nullopt to make
  // the client use the saved token. Naming the model "m1" keeps the expected bodies independent of
  // the default models.
  std::string complete(TarnAIProvider provider, const std::string& path, std::optional<std::string> key = "key") {
    return client.complete({.systemPrompt = "Be brief.",
                            .userPrompt = "Say hi",
                            .config = TarnAIConfig(provider, server.url(path), "m1"),
                            .apiKey = std::move(key)});
  }
  // Rebuilds the request byte for byte, so the headers must be passed in the order in which they
  // are sent. Host and Content-Length are added here, the latter computed from the body, and must
  // not be in the list.
  std::string expectedRequest(const std::string& path, const std::vector<std::string>& headers,
                              const std::string& body) {
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    return out + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

TEST_F(TarnAIClientNetwork, OllamaWholeReplyAndItsExactRequest) {
  server.on(
      "POST", "/api/chat",
      TestHttpReply::json(R"({"model":"m1","message":{"role":"assistant","content":" Hi there! \n"},"done":true})"));
  EXPECT_EQ(complete(TarnAIProvider::ollamaLocal, "/api/chat"), "Hi there!");
  auto recorded = server.requests();
  // Stops the test here if the count is wrong, because reading recorded[0] from an empty list
  // would be undefined.
  ASSERT_EQ(recorded.size(), 1u);
  // The raw text is compared, so the order of the JSON keys counts: they are sorted by name,
  // content before role and messages before model. The default key was passed to this call too,
  // yet no Authorization header may appear.
  EXPECT_EQ(
      recorded[0].raw,
      expectedRequest("/api/chat", {"Content-Type: application/json"},
                      R"({"messages":[{"content":"Be brief.","role":"system"},{"content":"Say hi","role":"user"}],)"
                      R"("model":"m1","stream":false})"));
  EXPECT_TRUE(balances.empty());
}

TEST_F(TarnAIClientNetwork, OpenAIWholeReplyAndItsExactRequest) {
  // The reply contains a billing block so that the empty list at the end shows that the client
  // ignores it for this provider, and not that there was nothing to find.
  TestHttpReply reply = TestHttpReply::json(R"({"choices":[{"message":{"content":"Hello"}}],
      "tarnhouse_billing":{"available_usd":9}})");
  server.on("POST", "/v1/chat/completions", reply);
  EXPECT_EQ(complete(TarnAIProvider::openAI, "/v1/chat/completions", " sk-test "), "Hello");
  EXPECT_EQ(
      server.requests().at(0).raw,
      expectedRequest("/v1/chat/completions", {"Content-Type: application/json", "Authorization: Bearer sk-test"},
                      R"({"messages":[{"content":"Be brief.","role":"system"},{"content":"Say hi","role":"user"}],)"
                      R"("model":"m1"})"));
  EXPECT_TRUE(balances.empty()) << "only the credits gateway reports a balance";
}

TEST_F(TarnAIClientNetwork, GatewayWholeReplyWithSavedTokenAndBalanceFromTheBody) {
  // The call below passes no key, so this token has to appear in the Authorization header.
  manager->saveToken("tok-123");
  TestHttpReply reply = TestHttpReply::json(R"({"choices":[{"message":{"content":"Paid answer"}}],
      "tarnhouse_billing":{"available_micros":2500000,"credits_available":"12"}})");
  // Contradicts the body's 2.5 dollars, so the balance expected below also shows that the body
  // wins in a complete call.
  reply.headers.push_back({"X-Tarnhold-Available-Usd", "99"});
  server.on("POST", "/v1/ai/chat/completions", reply);
  EXPECT_EQ(complete(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", std::nullopt), "Paid answer");
  EXPECT_EQ(
      server.requests().at(0).raw,
      expectedRequest("/v1/ai/chat/completions",
                      {"Content-Type: application/json", "Authorization: Bearer tok-123",
                       "X-Tarnhold-App: " + TarnCreditsAccountManager::currentAppHeader()},
                      R"({"messages":[{"content":"Be brief.","role":"system"},{"content":"Say hi","role":"user"}],)"
                      R"("model":"m1"})"));
  EXPECT_EQ(balances, (std::vector<TarnBillingBalance>{{2.5, 12.0}}));
}

TEST_F(TarnAIClientNetwork, GatewayBalanceFromHeadersWhenTheBodyHasNone) {
  TestHttpReply reply = TestHttpReply::json(R"({"choices":[{"message":{"content":"ok"}}]})");
  reply.headers.push_back({"X-Tarnhold-Available-Usd", " 4.75 "});
  // This value is unusable, so the credits stay unset, but the update is still reported because
  // the dollar header holds a number once its spaces are trimmed.
  reply.headers.push_back({"X-Tarnhold-Credits-Available", "inf"});
  server.on("POST", "/gw", reply);
  complete(TarnAIProvider::tarnHouseCredits, "/gw");
  EXPECT_EQ(balances, (std::vector<TarnBillingBalance>{{4.75, std::nullopt}}));
}

TEST_F(TarnAIClientNetwork, UnsuccessfulRepliesMapToErrorsWithoutABalance) {
  TestHttpReply budget = TestHttpReply::json(
      R"({"error":{"code":"APP_BUDGET_EXCEEDED","message":"Daily cap reached","app":"ZivuZove"}})", 402);
  // Gives the client a balance it could report; without this header the empty list at the end
  // would say nothing about failed replies.
  budget.headers.push_back({"X-Tarnhold-Available-Usd", "1"});
  server.on("POST", "/budget", budget);
  server.on("POST", "/credits", TestHttpReply::json(R"({"message":"Balance too low"})", 402));
  server.on("POST", "/unauthorized", TestHttpReply::json(R"({"error":{"message":"Invalid token"}})", 401));
  EXPECT_EQ(aiErrorOf([&] { complete(TarnAIProvider::tarnHouseCredits, "/budget"); }),
            Error(Error::AppBudgetExceeded{"ZivuZove", "Daily cap reached"}));
  EXPECT_EQ(aiErrorOf([&] { complete(TarnAIProvider::tarnHouseCredits, "/credits"); }),
            Error(Error::InsufficientCredits{"Balance too low"}));
  EXPECT_EQ(aiErrorOf([&] { complete(TarnAIProvider::tarnHouseCredits, "/unauthorized"); }),
            Error(Error::HttpError{401, "Invalid token"}));
  EXPECT_TRUE(balances.empty());
}

TEST_F(TarnAIClientNetwork, ABodyWithoutAnAnswerIsAnEmptyResponse) {
  server.on("POST", "/empty", TestHttpReply::json(R"({"choices":[]})"));
  server.on("POST", "/text", TestHttpReply{.status = 200, .headers = {}, .body = "not json"});
  // One body is JSON without an answer and the other is not JSON at all. Both must end in the same
  // error, so a parse failure does not reach the caller as such.
  for (const char* path : {"/empty", "/text"}) {
    EXPECT_EQ(aiErrorOf([&] { complete(TarnAIProvider::openAI, path); }), Error(Error::EmptyResponse{})) << path;
  }
}

TEST_F(TarnAIClientNetwork, TransportErrorsPassThroughAndAStopCancels) {
  TestHttpReply slow;
  // Much longer than the five-second limit checked at the end, so the call can finish in time only
  // by being cancelled.
  slow.headDelay = 30s;
  server.on("POST", "/slow", slow);
  std::stop_source stop;
  // Waits for the request to reach the server before stopping, so that the stop hits a call in
  // flight. The thread is declared after the stop source it refers to, and is therefore joined
  // before that is destroyed.
  std::jthread stopper([&] {
    server.waitForRequests(1, 5s);
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  try {
    client.complete(
        {.config = TarnAIConfig(TarnAIProvider::ollamaLocal, server.url("/slow")), .stopToken = stop.get_token()});
    ADD_FAILURE() << "no error";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.kind(), platform::HttpError::Kind::cancelled);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(TarnAIClientSharedStoreNetwork, WithoutACallbackTheBalanceReachesTheSharedStoreOnTheMainQueue) {
  IsolatedHome home;
  TempDir accounts;
  TestHttpServer server;
  TestHttpReply reply = TestHttpReply::json(R"({"choices":[{"message":{"content":"ok"}}]})");
  reply.headers.push_back({"X-Tarnhold-Credits-Available", "321"});
  server.on("POST", "/gw", reply);

  const auto& store = TarnCreditsAccountStore::shared();
  std::vector<std::optional<TarnCreditAccountProfile>> announced;
  std::thread::id announcedOn;
  // The observer writes to plain locals without a lock. That works because it runs on the thread
  // that drains the main queue, which is this one, as the check of announcedOn confirms.
  auto subscription = store->objectWillChange.subscribe([&] {
    announced.push_back(*store->profile);
    announcedOn = std::this_thread::get_id();
  });
  TarnAIClient client({.session = nullptr, .accountManager = managerIn(accounts.path()), .onBillingUpdate = nullptr});
  // Called while nothing runs the main queue: the call must not wait for it.
  std::string answer;
  std::jthread worker([&] {
    answer =
        client.complete({.config = TarnAIConfig(TarnAIProvider::tarnHouseCredits, server.url("/gw")), .apiKey = "key"});
  });
  // Joined before anything drains the queue: a call that waited for the main queue would hang
  // here. The answer is ready at this point, but the profile is still empty because the update has
  // only been queued.
  worker.join();
  EXPECT_EQ(answer, "ok");
  EXPECT_FALSE(store->profile->has_value());

  // Each round runs the queued work and then sleeps briefly. The deadline turns a lost update into
  // a failed check below instead of an endless loop.
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       !store->isSignedIn && std::chrono::steady_clock::now() < deadline;) {
    platform::MainQueue::drain();
    std::this_thread::sleep_for(5ms);
  }
  // Has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(store->profile->has_value());
  EXPECT_EQ((*store->profile)->availableMicros, 321'000);  // credits at the provisional 1000 micros each
  EXPECT_TRUE(store->isSignedIn);
  EXPECT_EQ(announcedOn, std::this_thread::get_id());
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(announced.empty());
  EXPECT_TRUE(announced.back().has_value());  // observers run on the main queue after the change
}

}  // namespace
