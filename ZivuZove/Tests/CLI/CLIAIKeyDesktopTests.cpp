// The AI key as a command-line user stores it: with secret-tool, in the keyring of
// the desktop session. The real command then sends it to the provider.
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"
#include "ZivuZoveCore/Models/FlowAppSettings.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zivuzove {
namespace {

// The service and account attributes are what the keyring finds the entry by, so kClear has to
// name the same pair or it would leave the key behind.
const std::string kStore =
    "secret-tool store --label='ZivuZove AI key' service com.tarnhouse.zivuzove.ai account ai-api-key";
const std::string kClear = "secret-tool clear service com.tarnhouse.zivuzove.ai account ai-api-key";

class CLIAIKeyDesktop : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so the key does not stay in the session's
  // keyring for later tests.
  void TearDown() override { testsupport::commandOutput(kClear); }

  // Declared before the store, whose folder path is built from it during construction.
  testsupport::IsolatedHome home;
  testsupport::TestHttpServer server;
  FlowPersistenceStore store{home.dataHome() / "Tarnhouse" / "ZivuZove"};
};

TEST_F(CLIAIKeyDesktop, AKeyStoredWithSecretToolIsTheBearerTokenOfARun) {
  server.on("POST", "/v1/chat/completions",
            testsupport::TestHttpReply::json(R"({"choices":[{"message":{"content":"pong"}}]})"));
  FlowAppSettings settings;
  settings.aiConfig = tarnkit::TarnAIConfig(tarnkit::TarnAIProvider::openAI, server.url("/v1/chat/completions"), "m1");
  ASSERT_TRUE(store.saveSettings(settings));
  FlowWorkflow workflow;
  workflow.name = "Ask";
  workflow.steps = {FlowActionStep::make(
      {.name = "Ask", .kind = FlowActionKind::LocalAI{.systemPrompt = "sys", .userPromptTemplate = "ping"}})};
  ASSERT_TRUE(store.saveWorkflows({workflow}));

  // printf %s adds no newline, so the secret read from the pipe is exactly the token the header
  // check expects.
  testsupport::commandOutput("printf %s sk-from-secret-tool | " + kStore);
  auto run = [] {
    return tarnkit::TarnProcessRunner::run({.executable = ZIVUZOVE_EXECUTABLE, .arguments = {"run", "ask"}});
  };
  const auto first = run();
  EXPECT_EQ(first.exitCode, 0) << first.stdoutString();
  EXPECT_NE(first.stdoutString().find("[ok] Ask: pong"), std::string::npos) << first.stdoutString();
  // An ASSERT, because the next line indexes the first request and must not run on an empty list.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-from-secret-tool");

  // Removed the same way, the key is gone: the step fails before asking anyone.
  testsupport::commandOutput(kClear);
  const auto second = run();
  EXPECT_EQ(second.exitCode, 1) << second.stdoutString();
  // The server would still answer, so a count that stays at 1 shows the second run failed before
  // sending a request.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace zivuzove
