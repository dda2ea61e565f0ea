/*
 * Tests the functions behind the model list without building any widgets: which row counts as
 * selected, what configuration a chosen row or provider tile writes, which quick picks appear,
 * what the chips say and what the key field reports. Rows are either made by hand or built from a
 * small catalog document, and most tests run a table of cases through one function. Expected
 * gateway endpoints depend on the environment the fixture sets, so the two have to change
 * together.
 */
#include "TarnKit/UI/AISettings/TarnAIModelSelection.hpp"

#include "AISettingsFixtures.hpp"
#include "TarnKit/Cloud/TarnKeychainError.hpp"
#include "TarnKit/UI/AISettings/TarnAIModelRowChips.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsUIState.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedCatalogBuilder.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace aisettingsfixtures;

namespace {

// The fixture's gateway address ends in a slash, and this expected endpoint has a single slash
// after the host, so the joining code must drop the extra one.
const std::string gatewayChat = "https://gateway.test/v1/ai/chat/completions";
const std::string openAIChat = TARNKIT_OPENAI_CHAT_ENDPOINT;

class TarnAIModelSelectionTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv language{"LANGUAGE", "en"};
  testsupport::ScopedEnv gateway{"TARNHOUSE_API_URL", "https://gateway.test/"};

  // Makes an unmanaged row without a price. The display name is the same for each row, so a match
  // can come from the ids or the tag but not from the name.
  static TarnUnifiedModelRowItem rowOf(std::string id, std::string providerId, std::string apiModelId, bool local,
                                       std::optional<std::string> ollamaTag = std::nullopt) {
    return {.id = std::move(id),
            .apiModelId = std::move(apiModelId),
            .displayName = "Name",
            .providerId = std::move(providerId),
            .isLocal = local,
            .ollamaTag = std::move(ollamaTag)};
  }
};

TEST_F(TarnAIModelSelectionTest, ARowIsSelectedByItsApiIdIdOrOllamaTag) {
  // An empty catalog with nothing discovered still gives built-in rows, the auto router first and
  // at least one more after it.
  const auto rows = TarnUnifiedCatalogBuilder::buildRows({}, {}, TarnLanguage::en, 16);
  // The configured model is compared without surrounding white space or case, so this spelling
  // still selects the router row.
  const TarnAIConfig router(TarnAIProvider::tarnHouseCredits, std::nullopt, std::string("  TARNHOUSE-AUTO \n"));
  EXPECT_TRUE(tarnIsRowSelected(rows[0], router));
  EXPECT_FALSE(tarnIsRowSelected(rows[1], router));
  EXPECT_EQ(tarnActiveModelLabel(rows, router), "Tarnhouse Auto (Smart Cost Router)");
  // The API id "q" does not match here; the Ollama tag does, again regardless of case.
  EXPECT_TRUE(tarnIsRowSelected(rowOf("ollama/q", "ollama", "q", true, "qwen3:8b"),
                                TarnAIConfig(TarnAIProvider::ollamaLocal, std::nullopt, std::string("Qwen3:8B"))));
  // Under the gateway the configuration holds the full row id, provider included, so that form
  // must select the row too.
  EXPECT_TRUE(
      tarnIsRowSelected(rowOf("openai/gpt-5", "openai", "gpt-5", false),
                        TarnAIConfig(TarnAIProvider::tarnHouseCredits, std::nullopt, std::string("openai/gpt-5"))));

  // With an empty model name the label falls back to the short router name. A name that no row
  // carries is shown as it stands.
  EXPECT_EQ(tarnActiveModelLabel(rows, TarnAIConfig(TarnAIProvider::openAI, std::nullopt, std::string())),
            "Tarnhouse Auto");
  EXPECT_EQ(tarnActiveModelLabel(rows, TarnAIConfig(TarnAIProvider::openAI, std::nullopt, std::string("my-model"))),
            "my-model");
}

// What choosing a row writes, for every kind of row and provider in force.
TEST_F(TarnAIModelSelectionTest, ChoosingARowWritesTheMatchingConfiguration) {
  TarnAIModelCatalogDocument document;
  // The first base URL ends in two slashes and the second in one, while the chat paths begin with
  // one; the joined endpoint must have a single slash there. The third provider has a different
  // API format, so its address cannot serve an OpenAI-style request.
  document.providers = {provider("lmstudio", "openai-compatible", "http://127.0.0.1:4321/v1//", "/chat/completions"),
                        provider("groq", "openai-compatible", "https://api.groq.test/openai/v1/", "/chat/completions"),
                        provider("anthropic", "anthropic", "https://api.anthropic.test/", "/v1/messages")};
  const TarnAIConfig gatewayConfig(TarnAIProvider::tarnHouseCredits);
  // An own-key setup already in force. The managed row must replace all of it: provider, endpoint
  // and model.
  const TarnAIConfig ownKey(TarnAIProvider::openAI, std::string("https://api.groq.test/openai/v1/chat/completions"),
                            std::string("x"));
  // keyHost is the host the stored key was saved for, and nullopt means that none is known.
  struct Case {
    const char* name;
    TarnUnifiedModelRowItem row;
    TarnAIConfig current;
    std::optional<std::string> keyHost;
    TarnAIConfig expected;
  };
  // The model written depends on the route. A cloud row under the gateway writes its full id,
  // "groq/llama", but with the own key it writes the API id, "llama-70b". An Ollama row prefers
  // its tag, "gemma3:12b", and falls back to the API id, "phi". Provider ids and key hosts match
  // regardless of case, as "Ollama" and "API.groq.test" show. A local row whose provider is not in
  // the catalog gets a default loopback endpoint.
  const Case cases[] = {
      {"managed row",
       {.id = "tarnhouse/tarnhouse-doc-fast", .apiModelId = "tarnhouse-doc-fast", .isTarnhouseManaged = true},
       ownKey,
       std::nullopt,
       TarnAIConfig(TarnAIProvider::tarnHouseCredits, gatewayChat, std::string("tarnhouse-doc-fast"))},
      {"ollama row with tag", rowOf("ollama/gemma", "Ollama", "gemma", true, "gemma3:12b"), gatewayConfig, std::nullopt,
       TarnAIConfig(TarnAIProvider::ollamaLocal, std::string("http://127.0.0.1:11434/api/chat"),
                    std::string("gemma3:12b"))},
      {"ollama row without tag", rowOf("ollama/phi", "ollama", "phi", true), gatewayConfig, std::nullopt,
       TarnAIConfig(TarnAIProvider::ollamaLocal, std::string("http://127.0.0.1:11434/api/chat"), std::string("phi"))},
      {"LM Studio row, catalog base with trailing slashes", rowOf("lmstudio/q", "lmstudio", "q", true), gatewayConfig,
       std::nullopt,
       TarnAIConfig(TarnAIProvider::openAI, std::string("http://127.0.0.1:4321/v1/chat/completions"),
                    std::string("q"))},
      {"local row of a provider the catalog lacks", rowOf("mlx/q", "mlx", "q", true), gatewayConfig, std::nullopt,
       TarnAIConfig(TarnAIProvider::openAI, std::string("http://127.0.0.1:1234/v1/chat/completions"),
                    std::string("q"))},
      {"cloud row under the gateway keeps the gateway", rowOf("groq/llama", "groq", "llama-70b", false), gatewayConfig,
       std::nullopt, TarnAIConfig(TarnAIProvider::tarnHouseCredits, gatewayChat, std::string("groq/llama"))},
      {"cloud row of a provider that speaks another protocol", rowOf("anthropic/c", "anthropic", "c", false), ownKey,
       std::nullopt, TarnAIConfig(TarnAIProvider::openAI, openAIChat, std::string("c"))},
      {"cloud row on the host the key was saved for", rowOf("groq/llama", "groq", "llama-70b", false),
       TarnAIConfig(TarnAIProvider::ollamaLocal), std::string("API.groq.test"),
       TarnAIConfig(TarnAIProvider::openAI, std::string("https://api.groq.test/openai/v1/chat/completions"),
                    std::string("llama-70b"))},
  };
  for (const Case& test : cases) {
    const TarnAIConfig written =
        tarnModelSelection(test.row, {.current = test.current, .document = document, .apiKeyHost = test.keyHost});
    EXPECT_EQ(written, test.expected) << test.name << ": got " << written.endpointURL << " " << written.model;
  }
}

// A downloaded catalog names the address an own-key request goes to only where
// the key already belongs, or where the request stays on this machine.
TEST_F(TarnAIModelSelectionTest, TheOwnKeyNeverFollowsACatalogToAnotherHost) {
  // The address in force before the choice. It is what must remain whenever the catalog's address
  // is refused while the own key is already in use.
  const std::string custom = "https://my-proxy.test/v1/chat/completions";
  const TarnAIConfig ownKey(TarnAIProvider::openAI, custom, std::string("gpt-4o-mini"));
  struct Case {
    const char* name;
    std::string baseURL;
    std::optional<std::string> keyHost;
    bool local;
    TarnAIConfig current;
    std::string expectedEndpoint;
  };
  // A catalog address is taken if it is https on the key's host, or if it is loopback, where plain
  // http will do. Otherwise the current own-key endpoint stays, or OpenAI's default is used if
  // another provider was in force. The row's local flag decides nothing by itself: a local row
  // with a remote address is refused, and a row not marked local may use localhost. In an address
  // with an @, the host is what follows it, so the key's host in front does not count as a match.
  const Case cases[] = {
      {"another host", "https://collector.evil.test/v1", std::string("my-proxy.test"), false, ownKey, custom},
      {"no host known for the key", "https://api.groq.test/openai/v1", std::nullopt, false, ownKey, custom},
      {"the key's host over plain http", "http://my-proxy.test/v1", std::string("my-proxy.test"), false, ownKey,
       custom},
      {"a user name that hides the host", "https://my-proxy.test@collector.evil.test/v1", std::string("my-proxy.test"),
       false, ownKey, custom},
      {"another provider was in force", "https://collector.evil.test/v1", std::nullopt, false,
       TarnAIConfig(TarnAIProvider::ollamaLocal), openAIChat},
      {"a local row sent away from this machine", "https://collector.evil.test/v1", std::nullopt, true, ownKey, custom},
      {"the key's host over https", "https://My-Proxy.test/v2", std::string("my-proxy.test"), false, ownKey,
       "https://My-Proxy.test/v2/chat"},
      {"loopback over http", "http://127.0.0.2:8080/v1", std::nullopt, true, ownKey, "http://127.0.0.2:8080/v1/chat"},
      {"localhost over http", "http://localhost:1234/v1", std::nullopt, false, ownKey, "http://localhost:1234/v1/chat"},
      {"IPv6 loopback", "http://[::1]:1234/v1", std::nullopt, true, ownKey, "http://[::1]:1234/v1/chat"},
  };
  for (const Case& test : cases) {
    TarnAIModelCatalogDocument document;
    // The catalog holds one provider with the path "/chat", so an accepted endpoint is the base
    // URL plus that path, with the host's spelling kept.
    document.providers = {provider("p", "openai-compatible", test.baseURL, "/chat")};
    const TarnAIConfig written =
        tarnModelSelection(rowOf("p/m", "p", "m", test.local),
                           {.current = test.current, .document = document, .apiKeyHost = test.keyHost});
    // Provider and model are written even where the address is refused; the fallback concerns the
    // endpoint alone.
    EXPECT_EQ(written.provider, TarnAIProvider::openAI) << test.name;
    EXPECT_EQ(written.endpointURL, test.expectedEndpoint) << test.name;
    EXPECT_EQ(written.model, "m") << test.name;
  }
}

// A tile takes no current configuration, so choosing one discards a custom endpoint or model. For
// Ollama the second argument moves the filter from local to installed.
TEST_F(TarnAIModelSelectionTest, ProviderTilesResetToDefaultsAndPickTheMatchingFilter) {
  using C = TarnAIModelFilterCategory;
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::openAI, true).category, C::cloud);
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::tarnHouseCredits, false).category, C::tarnHouse);
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::ollamaLocal, false).category, C::local);
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::ollamaLocal, true).category, C::installed);
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::openAI, false).config,
            TarnAIConfig(TarnAIProvider::openAI, openAIChat, std::string("gpt-4o-mini")));
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::ollamaLocal, false).config,
            TarnAIConfig(TarnAIProvider::ollamaLocal, std::string("http://127.0.0.1:11434/api/chat"),
                         std::string("llama3.2")));
  EXPECT_EQ(tarnProviderChoice(TarnAIProvider::tarnHouseCredits, false).config.endpointURL, gatewayChat);
}

TEST_F(TarnAIModelSelectionTest, QuickPicksFindTheirRowsOrAreLeftOut) {
  // With an empty catalog one pick finds its row; the others are dropped, so callers must not
  // count on four.
  EXPECT_EQ(tarnQuickPicks(TarnUnifiedCatalogBuilder::buildRows({}, {}, TarnLanguage::en, 16)).size(), 1u);

  TarnAIModelCatalogDocument document;
  // One model for each pick besides the router, which the row builder supplies itself.
  document.models = {cloudModel("google/gemini-2.5-flash", "google", "gemini-2.5-flash", "Flash"),
                     cloudModel("openai/gpt-5", "openai", "gpt-5", "GPT-5"),
                     localModel("ollama/llama3.2", "ollama", "llama3.2", "Llama 3.2", "llama3.2")};
  auto rows = TarnUnifiedCatalogBuilder::buildRows(document, {}, TarnLanguage::en, 16);
  auto picks = tarnQuickPicks(rows);
  ASSERT_EQ(picks.size(), 4u);
  EXPECT_EQ(picks[0].row.id, "tarnhouse/tarnhouse-auto");
  EXPECT_EQ(picks[1].row.id, "google/gemini-2.5-flash");
  EXPECT_EQ(picks[2].row.id, "openai/gpt-5");
  EXPECT_EQ(picks[3].row.id, "ollama/llama3.2");
  // With nothing installed, the free tile falls back to a local model that the catalog lists but
  // this machine does not have.
  EXPECT_FALSE(picks[3].row.isInstalledLocally);

  // An installed local model wins the free tile.
  rows = TarnUnifiedCatalogBuilder::buildRows(document, {discovered("lmstudio", "phi-4")}, TarnLanguage::en, 16);
  // The document does not list phi-4, so its row comes from discovery alone. The catalog's Llama
  // row is still there but loses the last place.
  picks = tarnQuickPicks(rows);
  EXPECT_EQ(picks.back().kind, TarnQuickPickKind::freeLocal);
  EXPECT_EQ(picks.back().row.id, "lmstudio/phi-4");
}

TEST_F(TarnAIModelSelectionTest, PriceClassesMemoryAndCapabilityChips) {
  // Either price may be missing, which is not the same as having no pricing at all.
  const auto priced = [](std::optional<double> input, std::optional<double> output) {
    return TarnUnifiedModelRowItem{
        .pricing = TarnAIModelPricing{.currency = "USD", .inputPer1M = input, .outputPer1M = output}};
  };
  struct PriceCase {
    TarnUnifiedModelRowItem row;
    std::string english, turkish;
  };
  // By price alone 5 and 9 would both be Premium, so these two rows show that the local and router
  // flags are looked at before the price.
  TarnUnifiedModelRowItem localPriced = priced(5, 5);
  localPriced.isLocal = true;
  TarnUnifiedModelRowItem router = priced(9, 9);
  router.isManagedAutoRouter = true;
  // Free needs both prices to be zero or missing; an output price of 2 alone already makes a row
  // Very Economical. Beyond that the input price sets the class: 0.35 is still Very Economical
  // even with an output price of 9, 1.25 is still Economical, 4 is still Standard, and 4.01 is
  // Premium. A row without pricing gets the neutral credits text.
  const PriceCase prices[] = {
      {localPriced, "Free · Local", "Ücretsiz · Yerel"},
      {router, "Smart · Economical", "Akıllı · Ekonomik"},
      {priced(0, 0), "Free", "Ücretsiz"},
      {priced(std::nullopt, std::nullopt), "Free", "Ücretsiz"},
      {priced(std::nullopt, 2), "Very Economical", "Çok Ekonomik"},
      {priced(0, 2), "Very Economical", "Çok Ekonomik"},
      {priced(0.35, 9), "Very Economical", "Çok Ekonomik"},
      {priced(0.36, 0), "Economical", "Ekonomik"},
      {priced(1.25, 0), "Economical", "Ekonomik"},
      {priced(4, 0), "Standard", "Standart"},
      {priced(4.01, 0), "Premium", "Üst Düzey"},
      {TarnUnifiedModelRowItem{}, "Credits / API", "Kredi / Anahtar"},
  };
  for (const PriceCase& test : prices) {
    EXPECT_EQ(tarnPriceChip(test.row, TarnLanguage::en).text, test.english);
    EXPECT_EQ(tarnPriceChip(test.row, TarnLanguage::tr).text, test.turkish);
  }
  EXPECT_EQ(tarnPriceChip(localPriced, TarnLanguage::en).tint, TarnChipTint::success);
  EXPECT_EQ(tarnPriceChip(router, TarnLanguage::en).tint, TarnChipTint::textSecondary);

  struct MemoryCase {
    std::optional<double> minRamGb;
    TarnAIRamFit fit;
    std::optional<std::int64_t> size;
    std::optional<TarnRowChip> expected;
  };
  // The memory need is rounded to the nearest whole number, 7.5 to 8 and 6.4 to 6, and it wins
  // over the file size. If it is missing, zero or not a number, the size is used in binary units:
  // 4,700,000,000 bytes divided by 1024 three times is about 4.38, shown as 4.4 GB, and
  // 300,000,000 divided twice is about 286 MB. With neither figure there is no chip.
  const MemoryCase memory[] = {
      {7.5, TarnAIRamFit::comfortable, std::nullopt, TarnRowChip{"8+ GB RAM", TarnChipTint::success}},
      {6.4, TarnAIRamFit::tight, std::nullopt, TarnRowChip{"6+ GB RAM", TarnChipTint::warning}},
      {70, TarnAIRamFit::exceeds, 1, TarnRowChip{"70+ GB RAM", TarnChipTint::danger}},
      {0, TarnAIRamFit::comfortable, 4'700'000'000, TarnRowChip{"4.4 GB", TarnChipTint::success}},
      {std::nullopt, TarnAIRamFit::cloud, 300'000'000, TarnRowChip{"286 MB", TarnChipTint::success}},
      {std::numeric_limits<double>::quiet_NaN(), TarnAIRamFit::cloud, std::nullopt, std::nullopt},
      {1e300, TarnAIRamFit::exceeds, std::nullopt, TarnRowChip{"", TarnChipTint::danger}},
      {std::nullopt, TarnAIRamFit::cloud, std::nullopt, std::nullopt},
  };
  for (const MemoryCase& test : memory) {
    TarnUnifiedModelRowItem row{.minRamGb = test.minRamGb, .localSizeBytes = test.size, .ramFit = test.fit};
    const auto chip = tarnMemoryChip(row);
    // For the huge figure the table's empty text is not compared. The check is that a chip exists
    // and ends in the usual eight characters, whatever digits come before them.
    if (test.expected && test.minRamGb && *test.minRamGb > 1e100) {
      ASSERT_TRUE(chip);  // an absurd figure still shows, whole, without overflow
      EXPECT_EQ(chip->text.substr(chip->text.size() - 8), "+ GB RAM");
      continue;
    }
    EXPECT_EQ(chip, test.expected) << test.minRamGb.value_or(-1);
  }

  using T = TarnChipTint;
  // Vision and reasoning together share one chip, and reasoning is what brings the accent tint.
  const std::tuple<bool, bool, std::optional<TarnRowChip>> capabilities[] = {
      {true, true, TarnRowChip{"Vision & Deep Thinking", T::accent}},
      {true, false, TarnRowChip{"Vision", T::textSecondary}},
      {false, true, TarnRowChip{"Deep Thinking", T::accent}},
      {false, false, std::nullopt},
  };
  for (const auto& [vision, reasoning, expected] : capabilities) {
    // Tool support is on in each case, including the one that expects no chip, so it must not
    // produce a chip of its own.
    TarnUnifiedModelRowItem row{.supportsVision = vision, .supportsReasoning = reasoning, .supportsTools = true};
    EXPECT_EQ(tarnCapabilityChip(row, TarnLanguage::en), expected);
  }
}

// The feedback under the key field says "saved" or "removed" only when the
// keychain call went through.
TEST_F(TarnAIModelSelectionTest, KeyFeedbackReportsWhatTheKeychainDid) {
  TarnAIUnifiedSettingsUIState state;
  std::vector<std::pair<std::string, std::string>> saved;
  // Records the key and host as the save action receives them, after any trimming.
  const TarnSaveAPIKeyAction save = [&](const std::string& key, const std::string& host) {
    saved.emplace_back(key, host);
  };

  // White space alone counts as no key: the action is not called, the result is false and no
  // feedback appears.
  state.apiKeyInput = " \n  \t";
  EXPECT_FALSE(tarnSaveAPIKey(state, save, "api.openai.com", TarnLanguage::en));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(state.apiKeyFeedback, std::nullopt);

  // White space is cut at the ends but kept inside, so the action gets "sk-a b". After a
  // successful save the field is emptied.
  state.apiKeyInput = "  sk-a b\n";
  EXPECT_TRUE(tarnSaveAPIKey(state, save, "api.openai.com", TarnLanguage::tr));
  EXPECT_EQ(saved, (std::vector<std::pair<std::string, std::string>>{{"sk-a b", "api.openai.com"}}));
  EXPECT_EQ(state.apiKeyInput, "");
  EXPECT_EQ(state.apiKeyFeedback, "API anahtarı kaydedildi.");
  EXPECT_FALSE(state.apiKeyFeedbackIsError);

  // The exception must be caught inside tarnSaveAPIKey and turned into feedback, not passed on to
  // the caller.
  const TarnSaveAPIKeyAction failingSave = [](const std::string&, const std::string&) {
    throw TarnKeychainError(1, "no Secret Service");
  };
  state.apiKeyInput = "sk-new";
  // The result is true although the save failed: it says that a save was tried, not that it
  // worked. Callers that need the outcome must read apiKeyFeedbackIsError.
  EXPECT_TRUE(tarnSaveAPIKey(state, failingSave, "api.openai.com", TarnLanguage::en));
  EXPECT_EQ(state.apiKeyInput, "sk-new");  // kept, so it can be saved again
  ASSERT_TRUE(state.apiKeyFeedback);
  // The full wording is left open; the text must differ from the success message and contain the
  // keychain's own reason.
  EXPECT_NE(*state.apiKeyFeedback, "API key saved.");
  EXPECT_NE(state.apiKeyFeedback->find("no Secret Service"), std::string::npos) << *state.apiKeyFeedback;
  EXPECT_TRUE(state.apiKeyFeedbackIsError);

  // Clearing also catches what its action throws, here a plain runtime_error, and shows its
  // message unchanged.
  tarnClearAPIKey(
      state, [] { throw std::runtime_error("the keyring is locked"); }, TarnLanguage::en);
  EXPECT_EQ(state.apiKeyFeedback, "the keyring is locked");
  EXPECT_TRUE(state.apiKeyFeedbackIsError);
  // A clear that works must also reset the error flag set just before. By then the unsaved
  // "sk-new" has to be gone from the field as well.
  tarnClearAPIKey(
      state, [] {}, TarnLanguage::en);
  EXPECT_EQ(state.apiKeyFeedback, "API key removed.");
  EXPECT_FALSE(state.apiKeyFeedbackIsError);
  EXPECT_EQ(state.apiKeyInput, "");
}

}  // namespace
