// AI and webhook steps against a real HTTP server on 127.0.0.1.
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "EngineTestSupport.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <future>

namespace zivuzove {
namespace {

using namespace enginetest;
using namespace std::chrono_literals;
using Kind = FlowActionKind;

FlowRunRecord runWith(const FlowExecutionEngine& e, FlowWorkflow w, tarnkit::TarnAIConfig config,
                      std::optional<std::string> key) {
  return e.execute({.workflow = std::move(w),
                    .initialContext = cliContext(),
                    .aiConfig = std::move(config),
                    .aiAPIKey = std::move(key)});
}

TEST(FlowAIStepNetwork, AnswerBecomesPreviousAndAIOutput) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  server.on("POST", "/api/chat",
            testsupport::TestHttpReply::json(R"({"message":{"role":"assistant","content":"a summary"}})"));
  auto e = engine();
  auto w = workflow(
      {step(Kind::LocalAI{.systemPrompt = "sys {{counter}}", .userPromptTemplate = "user", .modelOverride = " phi3 "}),
       shell("echo \"{{prev.output}}|{{ai.output}}|$ZIVUZOVE_AI_OUTPUT\""), shell("echo \"{{ai.output}}\"")});
  auto record =
      runWith(e, w, tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::ollamaLocal, server.url("/api/chat")), " secret ");
  ASSERT_EQ(record.status, FlowRunStatus::succeeded) << record.stepResults.at(0).errorMessage.value_or("");
  EXPECT_EQ(record.stepResults[0].output, "a summary");
  EXPECT_EQ(record.stepResults[1].output, "a summary|a summary|a summary");
  // A shell step's output becomes the previous output, not the AI output.
  EXPECT_EQ(record.stepResults[2].output, "a summary");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].header("Authorization")) << "a local model got the stored key";
  auto body = platform::parseJson(requests[0].body);
  EXPECT_EQ(body["model"], "phi3");
  EXPECT_EQ(body["messages"][0]["content"], "sys 1");
}

TEST(FlowAIStepNetwork, KeyIsTrimmedForRemoteProviders) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  server.on("POST", "/v1/chat/completions",
            testsupport::TestHttpReply::json(R"({"choices":[{"message":{"role":"assistant","content":"ok"}}]})"));
  auto e = engine();
  auto record = runWith(e, workflow({step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"})}),
                        tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::openAI, server.url("/v1/chat/completions"),
                                              std::string("gpt-test")),
                        "  sk-test \n");
  ASSERT_EQ(record.status, FlowRunStatus::succeeded) << record.stepResults.at(0).errorMessage.value_or("");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test");
}

TEST(FlowAIStepNetwork, SlowAnswerTimesOutAndTheRequestIsDropped) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  auto reply = testsupport::TestHttpReply::json(R"({"message":{"content":"late"}})");
  reply.headDelay = 10s;
  server.on("POST", "/api/chat", reply);
  auto clock = std::make_shared<TestClock>();
  auto e = engine({.clock = clock});
  auto pending = std::async(std::launch::async, [&] {
    return runWith(e, workflow({step(Kind::LocalAI{.systemPrompt = "s", .userPromptTemplate = "u"}, std::nullopt, 1)}),
                   tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::ollamaLocal, server.url("/api/chat")), std::nullopt);
  });
  const bool asked = server.waitForRequests(1, 60s) && clock->waitForSleepers();
  clock->advance(1s);
  ASSERT_TRUE(asked);
  auto record = pending.get();
  EXPECT_EQ(record.status, FlowRunStatus::failed);
  EXPECT_EQ(record.stepResults.at(0).errorMessage, "Step timed out after 1.0s.");
  EXPECT_TRUE(server.waitForClientClosed(1, 3s));
}

TEST(FlowWebhookStepNetwork, TheStepTimeLimitEndsAHeldRequest) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  testsupport::TestHttpReply held;
  held.chunks = {{"partial", 0ms}};
  held.holdOpen = true;
  server.on("POST", "/hook", held);
  auto clock = std::make_shared<TestClock>();
  auto e = engine({.clock = clock, .http = &platform::HttpClient::shared()});
  auto pending = std::async(std::launch::async, [&] {
    return runWith(e,
                   workflow({step(Kind::HttpWebhook{.method = FlowHTTPMethod::post,
                                                    .urlTemplate = server.url("/hook"),
                                                    .bodyTemplate = "{{counter}}"},
                                  std::nullopt, 1)}),
                   {}, std::nullopt);
  });
  const bool sent = server.waitForRequests(1, 60s) && clock->waitForSleepers();
  clock->advance(1s);
  ASSERT_TRUE(sent);
  auto record = pending.get();
  EXPECT_EQ(record.stepResults.at(0).errorMessage, "Step timed out after 1.0s.");
  EXPECT_EQ(record.stepResults.at(0).durationMs, 1000);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "1");
}

// A webhook's own headers (keys, tokens) never reach another host that the
// server redirects to.
TEST(FlowWebhookStepNetwork, RedirectsElsewhereGetNoneOfTheWorkflowsHeaders) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server, elsewhere;
  testsupport::TestHttpReply moved;
  moved.status = 302;
  moved.headers = {{"Location", "http://localhost:" + std::to_string(elsewhere.port()) + "/land"}};
  server.on("GET", "/hook", moved);
  elsewhere.on("GET", "/land", testsupport::TestHttpReply::json("landed"));
  auto e = engine(std::make_unique<FlowDesktopEnvironment>());
  auto context = cliContext();
  context.environment["TOKEN"] = "s3cret";
  auto record = e.execute(
      {.workflow =
           workflow({step(Kind::HttpWebhook{.method = FlowHTTPMethod::get,
                                            .urlTemplate = server.url("/hook"),
                                            .headers = {{"X-Api-Key", "{{env.TOKEN}}"}, {"X-Trace", "{{counter}}"}}})}),
       .initialContext = context});
  ASSERT_EQ(record.stepResults.at(0).output, "landed") << record.stepResults.at(0).errorMessage.value_or("");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-Api-Key"), "s3cret");
  auto landed = elsewhere.requests();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_FALSE(landed[0].header("X-Api-Key"));
  EXPECT_FALSE(landed[0].header("X-Trace"));
  EXPECT_EQ(landed[0].raw.find("s3cret"), std::string::npos);
}

// ---- values in a webhook's URL

// A GET of the URL template with the given values in the run's environment.
Run getWith(const FlowExecutionEngine& e, const std::string& urlTemplate, std::map<std::string, std::string> values,
            bool dryRun = false) {
  auto context = cliContext();
  for (auto& [name, value] : values) context.environment[name] = std::move(value);
  return run(e, workflow({step(Kind::HttpWebhook{.method = FlowHTTPMethod::get, .urlTemplate = urlTemplate})}),
             {.dryRun = dryRun, .context = context});
}

std::string resultOf(const Run& r) {
  const auto& result = r.record.stepResults.at(0);
  return result.errorMessage ? "!" + *result.errorMessage : result.output;
}

// A value in the path is the text of one segment: whatever it holds, the server
// receives exactly that segment, and the request goes nowhere else.
TEST(FlowWebhookStepNetwork, AValueInThePathIsOneSegment) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  auto e = engine({.http = &platform::HttpClient::shared()});
  struct Case {
    std::string value, target, path;
  } cases[] = {
      {"notes#2.txt", "/files/notes%232.txt/meta", "/files/notes#2.txt/meta"},
      {"a?admin=1", "/files/a%3Fadmin%3D1/meta", "/files/a?admin=1/meta"},
      {"../admin", "/files/..%2Fadmin/meta", "/files/../admin/meta"},
      {"Q3 report.pdf", "/files/Q3%20report.pdf/meta", "/files/Q3 report.pdf/meta"},
      {"caf\u00e9.txt", "/files/caf%C3%A9.txt/meta", "/files/caf\u00e9.txt/meta"},
      {"100%", "/files/100%25/meta", "/files/100%/meta"},
      {"%2F", "/files/%252F/meta", "/files/%2F/meta"},
      {"a/b", "/files/a%2Fb/meta", "/files/a/b/meta"},
      {"tab\there\x7F", "/files/tab%09here%7F/meta", "/files/tab\there\x7F/meta"},
      {"x&y=z+w;k,@:", "/files/x%26y%3Dz%2Bw%3Bk%2C%40%3A/meta", "/files/x&y=z+w;k,@:/meta"},
      {"a-b_c.d~e", "/files/a-b_c.d~e/meta", "/files/a-b_c.d~e/meta"},
      {"...", "/files/.../meta", "/files/.../meta"},
  };
  for (const auto& c : cases) {
    server.on("GET", c.path, testsupport::TestHttpReply::json("got it"));
    EXPECT_EQ(resultOf(getWith(e, server.url("/files/{{env.F}}/meta"), {{"F", c.value}})), "got it") << c.value;
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].target, cases[i].target) << cases[i].value;
    EXPECT_EQ(requests[i].path, cases[i].path) << cases[i].value;
  }

  // The dry run shows the URL as it would be sent; a value that ends the URL has
  // the blanks at the URL's end trimmed, as before.
  EXPECT_EQ(resultOf(getWith(e, server.url("/files/{{env.F}}"), {{"F", "notes#2.txt"}}, true)),
            "[DRY RUN] Would send HTTP GET " + server.url("/files/notes%232.txt"));
  server.on("GET", "/files/notes.txt", testsupport::TestHttpReply::json("trimmed"));
  EXPECT_EQ(resultOf(getWith(e, server.url("/files/{{env.F}}"), {{"F", "notes.txt\n"}})), "trimmed");
}

// A value in the query is one name or value of it, and one in the fragment stays
// in the fragment, which is never sent.
TEST(FlowWebhookStepNetwork, AValueInTheQueryOrFragmentStaysThere) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  server.on("GET", "/search", testsupport::TestHttpReply::json("found"));
  auto e = engine({.http = &platform::HttpClient::shared()});
  const std::string values[] = {"a&page=9", "1+1=2", "x#frag", "Q3 report", "a/b?c", "caf\u00e9 %41", ""};
  for (const auto& value : values) {
    EXPECT_EQ(resultOf(getWith(e, server.url("/search?q={{env.Q}}&page=1"), {{"Q", value}})), "found") << value;
    EXPECT_EQ(resultOf(getWith(e, server.url("/search?{{env.Q}}=1#{{env.Q}}"), {{"Q", value}})), "found") << value;
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2 * std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const auto& inPlace = requests[2 * i];
    EXPECT_EQ(inPlace.target.find('#'), std::string::npos) << inPlace.target;
    EXPECT_EQ(platform::decodedQuery(inPlace.target.substr(inPlace.target.find('?') + 1)),
              (std::vector<platform::URLQueryItem>{{"q", values[i]}, {"page", "1"}}))
        << inPlace.target;
    const auto& asName = requests[2 * i + 1];
    EXPECT_EQ(platform::decodedQuery(asName.target.substr(asName.target.find('?') + 1)),
              (std::vector<platform::URLQueryItem>{{values[i], "1"}}))
        << asName.target;
  }
  EXPECT_EQ(requests[0].target, "/search?q=a%26page%3D9&page=1");
  EXPECT_EQ(requests[2].target, "/search?q=1%2B1%3D2&page=1");
}

// A value that would make a "." or ".." segment of the path climbs however it
// is escaped, so the step refuses it before sending, in a dry run too. The
// template's own "..", and dots that are part of a name, are kept.
TEST(FlowWebhookStepNetwork, AValueThatWouldClimbThePathIsRefused) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  server.on("GET", "/admin", testsupport::TestHttpReply::json("admin"));
  server.on("GET", "/files/x", testsupport::TestHttpReply::json("x"));
  auto e = engine({.http = &platform::HttpClient::shared()});
  const std::pair<std::string, std::string> refused[] = {
      {"/files/{{env.F}}/{{env.F}}/admin", ".."},
      {"/files/x/{{env.F}}", "."},
      {"/files/.{{env.F}}/../admin", "."},
      {"/{{env.F}}{{env.F}}/files/x", "."},
      // A dot the template escapes is a dot to the server that decodes it.
      {"/files/%2E{{env.F}}/admin", "."},
      {"/files/{{env.F}}%2e/admin", "."},
  };
  for (const auto& [path, value] : refused) {
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(resultOf(getWith(e, server.url(path), {{"F", value}}, dryRun)),
                "!A placeholder's value would make a \".\" or \"..\" segment of the URL's path: " + server.url(path))
          << path;
    }
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(resultOf(getWith(e, server.url("/files/../{{env.F}}"), {{"F", "admin"}})), "admin");
  EXPECT_EQ(resultOf(getWith(e, server.url("/files/{{env.F}}"), {{"F", "x"}})), "x");
}

// Where the template leaves the rest of the URL to a value, right after the host,
// or the whole URL, the value is URL text: its "/", "?" and "#" keep their
// meaning, and only what no URL holds is escaped.
TEST(FlowWebhookStepNetwork, AValueThatIsTheRestOfTheURLIsURLText) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  server.on("GET", "/files/Q3 report.pdf", testsupport::TestHttpReply::json("rest"));
  auto e = engine({.http = &platform::HttpClient::shared()});
  const std::string authority = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(resultOf(getWith(e, authority + "{{env.R}}", {{"R", "/files/Q3 report.pdf?x=a b&y=%41#top"}})), "rest");
  EXPECT_EQ(resultOf(getWith(e, "{{env.R}}", {{"R", authority + "/files/Q3 report.pdf?caf\u00e9"}})), "rest");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/files/Q3%20report.pdf?x=a%20b&y=%41");
  EXPECT_EQ(requests[1].target, "/files/Q3%20report.pdf?caf%C3%A9");
}

// A value where the scheme, host or port go, with the template's own text after
// it, is that and nothing more: one that would end the host or port early and
// move the template's path into the query or the fragment, give a user, or hold
// what no host holds is refused before anything is sent, in a dry run too; so is
// a port left open to a value that gives more than digits. The rest of the URL
// left to a value may still be a path.
TEST(FlowWebhookStepNetwork, AValueWhereTheHostOrPortGoIsNothingMore) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server, elsewhere;
  server.on("GET", "/hook", testsupport::TestHttpReply::json("hooked"));
  server.on("GET", "/admin", testsupport::TestHttpReply::json("admin"));
  elsewhere.on("GET", "/", testsupport::TestHttpReply::json("elsewhere"));
  auto e = engine({.http = &platform::HttpClient::shared()});
  const std::string port = std::to_string(server.port());
  const std::string local = "http://127.0.0.1:" + port;
  const std::string away = "http://127.0.0.1:" + std::to_string(elsewhere.port());
  const std::string outOfPlace =
      "!A placeholder's value holds a character that cannot stand where the URL's "
      "scheme, host or port go: ";
  const std::string changed = "!A placeholder's value would change the scheme, user, host or port of the URL: ";
  struct Case {
    std::string urlTemplate, value, error;
  } refused[] = {
      {"http://127.0.0.1:{{env.V}}/hook", port + "/admin?x=1#", outOfPlace},
      {"http://127.0.0.1:{{env.V}}/hook", port + "#", outOfPlace},
      {"http://{{env.V}}/hook", "127.0.0.1:" + port + "/admin?", outOfPlace},
      {"http://{{env.V}}:" + port + "/hook", "127.0.0.1/admin?", outOfPlace},
      {local + "{{env.V}}/hook", "/../admin?", outOfPlace},
      {"http://{{env.V}}/hook", "me@127.0.0.1:" + port, outOfPlace},
      {"http://{{env.V}}/hook", "127.0.0.1:" + port + "\\admin", outOfPlace},
      {"http://{{env.V}}/hook", "127.0.0.1:" + port + "\r\nX-Injected: 1", outOfPlace},
      {"http://{{env.V}}:" + port + "/hook", "caf\u00e9.localhost", outOfPlace},
      {"{{env.V}}://127.0.0.1:" + port + "/hook", away + "/#", outOfPlace},
      // No URL holds a control character before the path, wherever the value ends.
      {"http://{{env.V}}", "127.0.0.1:" + port + "\r\nX-Injected: 1/hook", outOfPlace},
      // Nothing of the template after the port: the value is the port alone.
      {"http://127.0.0.1:{{env.V}}", port + "/admin", changed},
      {"http://127.0.0.1:{{env.V}}", port + "?x", changed},
      // Blanks after the template's placeholder end no host.
      {local + "{{env.V}} ", "@" + away.substr(7) + "/", changed},
      // A value right after the port that would give another port, or lengthen
      // this one, leaves no URL the client reads: refused as changing the port.
      {local + "{{env.V}}", ":9999/x", changed},
      {local + "{{env.V}}", "0/hook", changed},
      {local + "{{env.V}}", "x/hook", changed},
  };
  for (const auto& c : refused) {
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(resultOf(getWith(e, c.urlTemplate, {{"V", c.value}}, dryRun)), c.error + c.urlTemplate)
          << c.urlTemplate << " with " << c.value << (dryRun ? " (dry run)" : "");
    }
  }
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(elsewhere.requests().size(), 0u);

  // A host, a port or a scheme alone goes where the template says.
  const std::pair<std::string, std::string> sent[] = {
      {"http://127.0.0.1:{{env.V}}/hook", port},           {"http://{{env.V}}/hook", "127.0.0.1:" + port},
      {"http://{{env.V}}:" + port + "/hook", "127.0.0.1"}, {local + "{{env.V}}/hook", ""},
      {"{{env.V}}://127.0.0.1:" + port + "/hook", "http"}, {local + "{{env.V}}", "/hook"},
  };
  for (const auto& [urlTemplate, value] : sent) {
    EXPECT_EQ(resultOf(getWith(e, urlTemplate, {{"V", value}})), "hooked") << urlTemplate << " with " << value;
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(sent));
  for (const auto& request : requests) EXPECT_EQ(request.target, "/hook");
}

std::string base64Of(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A value in the user part, which the template's own "@" closes, is the user's
// name or password: it cannot move the request to another host, and the server
// is asked with exactly the password given.
TEST(FlowWebhookStepNetwork, AValueInTheUserPartStaysThere) {
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server, elsewhere;
  server.on("GET", "/hook", testsupport::TestHttpReply::json("hooked"));
  elsewhere.on("GET", "/", testsupport::TestHttpReply::json("stolen"));
  auto e = engine({.http = &platform::HttpClient::shared()});
  const std::string urlTemplate = "http://{{env.U}}:{{env.P}}@127.0.0.1:" + std::to_string(server.port()) + "/hook";
  const std::string password = "x@127.0.0.1:" + std::to_string(elsewhere.port()) + "/?#%41";
  EXPECT_EQ(resultOf(getWith(e, urlTemplate, {{"U", "me"}, {"P", password}})), "hooked");
  EXPECT_TRUE(elsewhere.requests().empty());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic " + base64Of("me:" + password));
}

}  // namespace
}  // namespace zivuzove
