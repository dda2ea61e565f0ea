// End to end against the model-server tool, run as a real child process, for all
// three providers in both reply forms.
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "TestSupport/AIClientHarness.hpp"
#include "TestSupport/ModelServerProcess.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using testsupport::ModelServerProcess;

namespace {

using Error = TarnAIClientError;

class TarnAIModelServerNetwork : public ::testing::Test, protected testsupport::AIClientHarness {
 protected:
  ModelServerProcess server{{"--token", "secret-token", "--balance-micros", "1000000", "--cost-micros", "250000"}};

  TarnAICompletionRequest request(TarnAIProvider provider, const std::string& path, std::optional<std::string> key) {
    return {.systemPrompt = "You echo.",
            .userPrompt = "hello model server",
            .config = TarnAIConfig(provider, server.url(path), "m"),
            .apiKey = std::move(key)};
  }
  std::string streamed(TarnAICompletionRequest r) {
    TarnAIStream stream = client.completeStreaming(std::move(r));
    std::string joined;
    while (auto piece = stream.next()) joined += *piece;
    return joined;
  }
};

TEST_F(TarnAIModelServerNetwork, AllThreeProvidersWholeAndStreamed) {
  manager->saveToken("secret-token");
  struct Case {
    TarnAIProvider provider;
    const char* path;
    std::optional<std::string> key;
  };
  for (const auto& c : std::vector<Case>{{TarnAIProvider::ollamaLocal, "/api/chat", std::nullopt},
                                         {TarnAIProvider::openAI, "/v1/chat/completions", "sk-local"},
                                         {TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", std::nullopt}}) {
    EXPECT_EQ(client.complete(request(c.provider, c.path, c.key)), "Echo: hello model server") << c.path;
    EXPECT_EQ(streamed(request(c.provider, c.path, c.key)), "Echo: hello model server") << c.path;
  }
  // Whole replies carry the balance after the answer in the body; streams send the
  // balance before it in the headers and after it in the last event.
  EXPECT_EQ(balances, (std::vector<TarnBillingBalance>{{0.75, 750.0}, {0.5, 500.0}}));
}

TEST_F(TarnAIModelServerNetwork, GatewayRefusalsAreMapped) {
  try {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "wrong"));
    ADD_FAILURE() << "a wrong token must be refused";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error(Error::HttpError{401, "Invalid or expired token."}));
  }
  for (int i = 0; i < 4; ++i) {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "secret-token"));
  }
  try {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "secret-token"));
    ADD_FAILURE() << "a spent balance must be refused";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error(Error::InsufficientCredits{"Balance too low."}));
  }
}

// A provider that never stops (a broken server, a model repeating itself) is cut
// off at the client's limit, whole and streamed, in both streamed forms; the
// error names the limit, and the pieces that came before it are handed out.
TEST_F(TarnAIModelServerNetwork, AnEndlessAnswerStopsAtTheLimitWithAnErrorNamingIt) {
  ModelServerProcess endless{{"--endless-piece-bytes", "65536"}};
  for (auto [provider, path] : {std::pair{TarnAIProvider::ollamaLocal, "/api/chat"},
                                std::pair{TarnAIProvider::openAI, "/v1/chat/completions"}}) {
    SCOPED_TRACE(path);
    const TarnAICompletionRequest r{.systemPrompt = "s",
                                    .userPrompt = "u",
                                    .config = TarnAIConfig(provider, endless.url(path), "m"),
                                    .apiKey = "sk-local"};
    try {
      client.complete(r);
      ADD_FAILURE() << "an endless whole answer must fail";
    } catch (const Error& error) {
      EXPECT_EQ(error, Error(Error::ReplyTooLarge{TarnAIClient::wholeReplyLimit}));
      EXPECT_EQ(error.localizedDescription(TarnLanguage::en),
                "The provider's reply went past the limit of 8 MiB and was stopped.");
    }

    TarnAIStream stream = client.completeStreaming(r);
    std::size_t received = 0;
    try {
      while (auto piece = stream.next()) received += piece->size();
      ADD_FAILURE() << "an endless stream must end with an error";
    } catch (const Error& error) {
      EXPECT_EQ(error, Error(Error::ReplyTooLarge{TarnAIClient::streamedReplyLimit}));
      EXPECT_NE(error.localizedDescription(TarnLanguage::tr).find("32 MiB"), std::string::npos);
    }
    // Most of what arrived was answer text, and none past the limit.
    EXPECT_GT(received, TarnAIClient::streamedReplyLimit / 2);
    EXPECT_LE(received, TarnAIClient::streamedReplyLimit);
  }
}

}  // namespace
