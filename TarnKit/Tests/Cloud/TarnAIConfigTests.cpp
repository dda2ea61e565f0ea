/*
 * Pins what the AI provider settings look like from outside: the raw provider names, the endpoint
 * and model used when none is given, and the JSON a config writes and accepts. Default endpoints
 * flow into a config through its constructor, and toJSON and fromJSON carry it to text and back.
 * The credits endpoint depends on an environment variable and on stored user defaults, so the
 * tests that read it first set up an isolated home and fix that variable.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;

namespace {

TEST(TarnAIProviderTest, RawValuesAreExactAndCaseSensitive) {
  auto all = platform::allCases<TarnAIProvider>();
  // Stops the test on a wrong count, so the three indexed reads below stay in range; they also fix
  // the order of the cases.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(platform::rawValue(all[0]), "ollamaLocal");
  EXPECT_EQ(platform::rawValue(all[1]), "openAI");
  EXPECT_EQ(platform::rawValue(all[2]), "tarnHouseCredits");
  for (const char* unknown : {"OpenAI", "ollamalocal", "", "credits"}) {
    EXPECT_EQ(platform::fromRawValue<TarnAIProvider>(unknown), std::nullopt) << unknown;
  }
}

TEST(TarnAIProviderTest, DefaultsPerProvider) {
  IsolatedHome home;
  ScopedEnv api("TARNHOUSE_API_URL", std::nullopt);
  EXPECT_EQ(defaultEndpoint(TarnAIProvider::ollamaLocal), "http://127.0.0.1:11434/api/chat");
  EXPECT_EQ(defaultModel(TarnAIProvider::ollamaLocal), "llama3.2");
  const std::string openAI = defaultEndpoint(TarnAIProvider::openAI);
  EXPECT_TRUE(openAI.starts_with("https://")) << openAI;
  EXPECT_TRUE(openAI.ends_with("/v1/chat/completions")) << openAI;
  EXPECT_EQ(defaultModel(TarnAIProvider::openAI), "gpt-4o-mini");
  EXPECT_EQ(defaultEndpoint(TarnAIProvider::tarnHouseCredits),
            std::string(TarnCreditsAccountManager::defaultGatewayURL) + "/v1/ai/chat/completions");
  EXPECT_EQ(defaultModel(TarnAIProvider::tarnHouseCredits), "tarnhouse-auto");
}

TEST(TarnAIProviderTest, TheCreditsEndpointFollowsTheGatewayInForceAtEachRead) {
  IsolatedHome home;
  {
    // The outer spaces and the trailing slash must go before the path is added, or the result
    // would hold a space or a double slash.
    ScopedEnv api("TARNHOUSE_API_URL", " https://gw.example.test/ ");
    EXPECT_EQ(defaultEndpoint(TarnAIProvider::tarnHouseCredits), "https://gw.example.test/v1/ai/chat/completions");
  }
  // With the variable unset, the stored address decides, and both of its trailing slashes are
  // dropped.
  ScopedEnv none("TARNHOUSE_API_URL", std::nullopt);
  platform::UserDefaults::standard().set(std::string(TarnCreditsAccountManager::gatewayURLDefaultsKey),
                                         "http://127.0.0.1:8080//");
  EXPECT_EQ(defaultEndpoint(TarnAIProvider::tarnHouseCredits), "http://127.0.0.1:8080/v1/ai/chat/completions");
}

TEST(TarnAIProviderTest, DisplayNamesInEnglish) {
  IsolatedHome home;
  ScopedEnv language("LANGUAGE", "en");
  EXPECT_EQ(displayName(TarnAIProvider::ollamaLocal), "Local Ollama (100% Offline)");
  EXPECT_EQ(displayName(TarnAIProvider::openAI), "OpenAI-Compatible (BYO Key)");
  // The host is asked for rather than written out, so the expected label moves with portalHost().
  EXPECT_EQ(displayName(TarnAIProvider::tarnHouseCredits),
            "Tarnhouse Credits (" + TarnCreditsAccountManager::portalHost() + ")");
}

TEST(TarnAIConfigTest, AbsentValuesTakeDefaultsGivenOnesStayExactly) {
  IsolatedHome home;
  TarnAIConfig fresh;
  EXPECT_EQ(fresh.provider, TarnAIProvider::ollamaLocal);
  EXPECT_EQ(fresh.endpointURL, "http://127.0.0.1:11434/api/chat");
  EXPECT_EQ(fresh.model, "llama3.2");
  TarnAIConfig openAI(TarnAIProvider::openAI);
  EXPECT_EQ(openAI.endpointURL, defaultEndpoint(TarnAIProvider::openAI));
  EXPECT_EQ(openAI.model, "gpt-4o-mini");
  // An empty text counts as a value given, so it is kept and no default replaces it.
  TarnAIConfig empty(TarnAIProvider::openAI, "", "");
  EXPECT_EQ(empty.endpointURL, "");
  EXPECT_EQ(empty.model, "");
}

TEST(TarnAIConfigTest, WritesAllThreeKeys) {
  IsolatedHome home;
  // Compares the exact text: keys in alphabetical order, no spaces, and each slash escaped with a
  // backslash.
  EXPECT_EQ(platform::writeJson(TarnAIConfig().toJSON()),
            R"({"endpointURL":"http:\/\/127.0.0.1:11434\/api\/chat","model":"llama3.2","provider":"ollamaLocal"})");
}

TEST(TarnAIConfigTest, RoundTripsEveryProvider) {
  IsolatedHome home;
  for (auto provider : platform::allCases<TarnAIProvider>()) {
    TarnAIConfig config(provider, "http://example.test/chat", "model-ü");
    EXPECT_EQ(TarnAIConfig::fromJSON(Json::parse(platform::writeJson(config.toJSON()))), config);
  }
}

TEST(TarnAIConfigTest, DecodingRequiresEveryKeyWithTheRightType) {
  // One fault each: a missing key, wrong letter case in the provider, a number for a text, null,
  // and a top-level array. None falls back to a default.
  for (const char* document : {
           R"({"provider":"openAI","endpointURL":"http://x"})",
           R"({"provider":"OpenAI","endpointURL":"http://x","model":"m"})",
           R"({"provider":"openAI","endpointURL":7,"model":"m"})",
           R"({"provider":"openAI","endpointURL":"http://x","model":null})",
           R"({"endpointURL":"http://x","model":"m"})",
           R"(["openAI"])",
       }) {
    EXPECT_THROW(TarnAIConfig::fromJSON(Json::parse(document)), platform::JsonDecodeError) << document;
  }
}

}  // namespace
