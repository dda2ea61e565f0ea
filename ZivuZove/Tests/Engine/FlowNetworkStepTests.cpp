// AI and webhook steps against a real HTTP server on 127.0.0.1.
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "EngineTestSupport.hpp"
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

}  // namespace
}  // namespace zivuzove
