/*
 * Checks how buildRows merges the managed models, a catalog document and the models discovered on
 * this machine into one sorted list, and how the resulting rows answer filters and searches.
 * Priority decides the order in bands: managed models from 0, discovered models without a catalog
 * entry from 10, installed catalog models at 20, and cloud models at 100 plus their sort order.
 * Equal priorities fall back to the name in the given language. The last argument of buildRows is
 * the memory in GB against which local models are rated.
 */
#include "TarnKit/UI/AISettings/TarnUnifiedCatalogBuilder.hpp"

#include "AISettingsFixtures.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace aisettingsfixtures;

namespace {

class TarnUnifiedCatalogBuilderTest : public ::testing::Test {
 protected:
  // A home and language of the test's own keep the machine's settings out of the results.
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv language{"LANGUAGE", "en"};

  // Keeps the order of the rows, so a single comparison covers order, membership and duplicates.
  static std::vector<std::string> ids(const std::vector<TarnUnifiedModelRowItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  }
  // Returns a reference into `rows`, so the vector must outlive it; never pass a temporary. A
  // missing id throws, which fails the test with that id in the message.
  static const TarnUnifiedModelRowItem& row(const std::vector<TarnUnifiedModelRowItem>& rows, const std::string& id) {
    for (const auto& row : rows)
      if (row.id == id) return row;
    throw std::runtime_error("no row " + id);
  }
};

TEST_F(TarnUnifiedCatalogBuilderTest, AnEmptyCatalogGivesTheThreeManagedModelsWithTheirFallbacks) {
  const auto rows = TarnUnifiedCatalogBuilder::buildRows({}, {}, TarnLanguage::en, 16);
  // Later lines index the first three rows, so the test must stop here if they are not there.
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"tarnhouse/tarnhouse-auto", "tarnhouse/tarnhouse-agent-pro",
                                                 "tarnhouse/tarnhouse-doc-fast"}));
  // Both arrays run parallel to the rows: the third model has the smaller context window and no
  // reasoning.
  const std::int64_t contexts[] = {200000, 200000, 128000};
  const bool reasoning[] = {true, true, false};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].contextWindow, contexts[i]);
    EXPECT_EQ(rows[i].supportsReasoning, reasoning[i]);
    EXPECT_TRUE(rows[i].supportsVision && rows[i].supportsTools && rows[i].isTarnhouseManaged);
    EXPECT_EQ(rows[i].pricing, std::nullopt);
    // Managed models run remotely, so the 16 GB passed in plays no part in their rating.
    EXPECT_EQ(rows[i].ramFit, TarnAIRamFit::cloud);
    EXPECT_EQ(rows[i].sortPriority, static_cast<std::int64_t>(i));
  }
  EXPECT_TRUE(rows[0].isManagedAutoRouter);
  EXPECT_EQ(rows[0].displayName, "Tarnhouse Auto (Smart Cost Router)");
  // Names and summaries are put into the language while the rows are built, so another language
  // needs another call.
  const auto turkish = TarnUnifiedCatalogBuilder::buildRows({}, {}, TarnLanguage::tr, 16);
  EXPECT_EQ(turkish[0].displayName, "Tarnhouse Auto (Akıllı Maliyet Yönlendirici)");
  EXPECT_EQ(turkish[1].summaryText,
            "Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model.");
}

TEST_F(TarnUnifiedCatalogBuilderTest, DiscoveredModelsWithoutCatalogEntryFollowTheManagedOnes) {
  const auto rows = TarnUnifiedCatalogBuilder::buildRows(
      {}, {discovered("ollama", "llama3.2", 2'000'000'000), discovered("lmstudio", "qwen-coder")}, TarnLanguage::en,
      16);
  // 3 managed and 2 discovered rows; the lines below rely on indexes 3 and 4.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].id, "ollama/llama3.2");
  // The band starts at 10 and adds the position in the discovery list, so the second model gets 11
  // and the order of discovery is kept.
  EXPECT_EQ(rows[3].sortPriority, 10);
  EXPECT_EQ(rows[3].vendor, "Ollama");
  EXPECT_EQ(rows[3].ollamaTag, "llama3.2");
  EXPECT_EQ(rows[3].localSizeBytes, 2'000'000'000);
  // The summary names the provider id "ollama", while the vendor field holds the display form
  // "Ollama".
  EXPECT_EQ(rows[3].summaryText, "Installed locally on this Mac (ollama). 100% offline.");
  EXPECT_EQ(rows[4].id, "lmstudio/qwen-coder");
  EXPECT_EQ(rows[4].sortPriority, 11);
  EXPECT_EQ(rows[4].vendor, "LM Studio");
  // Only models from Ollama get a tag; for another local server it stays unset.
  EXPECT_EQ(rows[4].ollamaTag, std::nullopt);
  EXPECT_TRUE(rows[4].isLocal && rows[4].isInstalledLocally);
  EXPECT_EQ(rows[4].tags, (std::vector<std::string>{"local", "installed", "lmstudio"}));
}

TEST_F(TarnUnifiedCatalogBuilderTest, CatalogModelsAreMergedDeduplicatedAndBanded) {
  TarnAIModelCatalogDocument document;
  // Its id differs from that of the managed row and its provider is written in another case, yet
  // it must be recognised as the managed router and add no second row. The pricing and the large
  // context window show which of its values are taken over.
  TarnAIModelSpec routerInCatalog = cloudModel("tarnhouse/auto", "TarnHouse", "tarnhouse-auto", "Router again");
  routerInCatalog.pricing = TarnAIModelPricing{.currency = "USD", .inputPer1M = 1.0};
  routerInCatalog.contextWindow = 1'000'000;
  // The API model id ends in -2 and so equals no managed model's. This entry therefore keeps a row
  // of its own, still marked as managed because of its provider.
  TarnAIModelSpec agentInCatalog = cloudModel("tarnhouse-agent-pro", "tarnhouse", "tarnhouse-agent-pro-2", "Agent");
  agentInCatalog.pricing = TarnAIModelPricing{.currency = "USD", .inputPer1M = 3.0};
  const TarnAIModelSpec gemma = localModel("ollama/gemma3", "ollama", "gemma3", "Gemma 3", "gemma3:12b");
  // The 64 exceeds the 16 GB passed to buildRows, which is why this model is rated `exceeds`
  // below.
  const TarnAIModelSpec qwen = localModel("ollama/qwen3", "ollama", "qwen3", "Qwen 3", "qwen3:8b", 64);
  // The two GPT-5 entries have the same provider and API model id apart from case. The first in
  // document order wins, although the duplicate has the lower sort order. The last entry shares
  // its API model id with a managed model but has another provider, so it is kept as a separate
  // row.
  document.models = {
      routerInCatalog,
      agentInCatalog,
      cloudModel("openai/gpt-5", "openai", "gpt-5", "GPT-5", 5),
      cloudModel("openai/gpt-5-dup", "OpenAI", "GPT-5", "Duplicate", 1),
      gemma,
      qwen,
      cloudModel("other/tarnhouse-doc-fast", "other", "tarnhouse-doc-fast", "Not managed", 2),
  };
  // Gemma is matched by discovery; Qwen's server copy has no match, so it gets a
  // row of its own, and the catalog's Qwen finds it by its Ollama tag.
  const auto rows = TarnUnifiedCatalogBuilder::buildRows(
      document, {discovered("ollama", "gemma3:12b", 8'100'000'000, gemma), discovered("ollama", "qwen3:8b", 5'000)},
      TarnLanguage::en, 16);

  // After the managed rows comes the unmatched Qwen from discovery. Gemma 3 and Qwen 3 tie at 20
  // and are ordered by name. The cloud rows follow by sort order, with 2 ahead of 5.
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"tarnhouse/tarnhouse-auto", "tarnhouse/tarnhouse-agent-pro",
                                                 "tarnhouse/tarnhouse-doc-fast", "ollama/qwen3:8b", "ollama/gemma3",
                                                 "ollama/qwen3", "tarnhouse-agent-pro", "other/tarnhouse-doc-fast",
                                                 "openai/gpt-5"}));
  const auto& router = row(rows, "tarnhouse/tarnhouse-auto");
  EXPECT_EQ(router.contextWindow, 1'000'000);  // the catalog's entry, found by its API model id
  EXPECT_EQ(router.pricing, std::nullopt);     // but never its prices
  EXPECT_TRUE(row(rows, "tarnhouse-agent-pro").isTarnhouseManaged);
  const auto& gemmaRow = row(rows, "ollama/gemma3");
  EXPECT_TRUE(gemmaRow.isInstalledLocally);
  EXPECT_EQ(gemmaRow.sortPriority, 20);
  // The size comes from the copy found on the machine, handed over through the discovery match.
  EXPECT_EQ(gemmaRow.localSizeBytes, 8'100'000'000);
  EXPECT_EQ(gemmaRow.ramFit, TarnAIRamFit::comfortable);  // 16 GB: at least 8 × 1.5
  // An installed catalog model keeps the catalog's tags; "local" and "installed" are added only to
  // rows made from discovery alone.
  EXPECT_EQ(gemmaRow.tags, (std::vector<std::string>{"family-gemma3", "tag-gemma3"}));
  EXPECT_EQ(row(rows, "ollama/qwen3").ramFit, TarnAIRamFit::exceeds);
  EXPECT_EQ(row(rows, "ollama/qwen3").sortPriority, 20);
  // Taken from the discovered qwen3:8b, which the catalog entry found by its tag.
  EXPECT_EQ(row(rows, "ollama/qwen3").localSizeBytes, 5'000);
  // 100 + 5. Had the duplicate won, this would be 101.
  EXPECT_EQ(row(rows, "openai/gpt-5").sortPriority, 105);
  EXPECT_EQ(row(rows, "openai/gpt-5").summaryText, "Summary GPT-5");
}

TEST_F(TarnUnifiedCatalogBuilderTest, OutOfRangeSortOrdersSaturateInsteadOfOverflowing) {
  TarnAIModelCatalogDocument document;
  // Cloud rows add 100 to the sort order. For the largest value that would overflow a signed
  // integer, which is undefined behaviour, so the sum must stop at the maximum.
  document.models = {cloudModel("a", "p", "a", "A", std::numeric_limits<std::int64_t>::max()),
                     cloudModel("b", "p", "b", "B", std::numeric_limits<std::int64_t>::min())};
  const auto rows = TarnUnifiedCatalogBuilder::buildRows(document, {}, TarnLanguage::en, 16);
  // The smallest value plus 100 is still far below 0, so this row comes even before the managed
  // ones.
  EXPECT_EQ(rows.front().id, "b");
  EXPECT_EQ(rows.back().sortPriority, std::numeric_limits<std::int64_t>::max());
}

// Equal priorities sort by name as the language sorts, ignoring case.
TEST_F(TarnUnifiedCatalogBuilderTest, NamesOfEqualPriorityFollowTheLanguagesCollation) {
  struct Case {
    TarnLanguage language;
    std::vector<std::string> names;     // in document order
    std::vector<std::string> expected;  // sorted
  };
  // Comparing bytes would put Ç, Ş and Ö after z, so these lists fail unless the language's own
  // collation is used.
  const Case cases[] = {
      // Turkish: Ç after C, dotless ı before i, Ş after S; case is ignored.
      {TarnLanguage::tr,
       {"Şahin", "dal", "Çiçek", "cam", "ılık", "İnce", "sel"},
       {"cam", "Çiçek", "dal", "ılık", "İnce", "sel", "Şahin"}},
      // German: umlauts sort with their base letter, not after z.
      {TarnLanguage::de,
       {"Zander", "Öl", "apfel", "Ofen", "Äpfel", "Birne"},
       {"apfel", "Äpfel", "Birne", "Ofen", "Öl", "Zander"}},
  };
  for (const Case& test : cases) {
    TarnAIModelCatalogDocument document;
    // Each model gets its own id and API model id, so none is dropped as a duplicate and only the
    // names can decide the order.
    for (std::size_t i = 0; i < test.names.size(); ++i)
      document.models.push_back(cloudModel("id" + std::to_string(i), "p", "m" + std::to_string(i), test.names[i]));
    const auto rows = TarnUnifiedCatalogBuilder::buildRows(document, {}, test.language, 16);
    std::vector<std::string> names;
    // Starts at 3 to skip the managed rows.
    for (std::size_t i = 3; i < rows.size(); ++i) names.push_back(rows[i].displayName);
    EXPECT_EQ(names, test.expected) << test.language.rawValue();
  }
}

TEST_F(TarnUnifiedCatalogBuilderTest, FilterCategoriesAndQueries) {
  // Not local, so it counts as a cloud model as well as a managed one.
  TarnUnifiedModelRowItem managed{.id = "tarnhouse/x",
                                  .apiModelId = "x",
                                  .displayName = "Tarnhouse X",
                                  .providerId = "tarnhouse",
                                  .vendor = "Tarnhouse",
                                  .isTarnhouseManaged = true,
                                  .supportsReasoning = true};
  // "secret-id" occurs in no other field, so a hit on it could only come from searching the id.
  TarnUnifiedModelRowItem installed{.id = "ollama/secret-id",
                                    .apiModelId = "llama3.2",
                                    .displayName = "Llama",
                                    .providerId = "ollama",
                                    .vendor = "Ollama",
                                    .isLocal = true,
                                    .isInstalledLocally = true,
                                    .summaryText = "Runs offline",
                                    .tags = {"local", "Meta"}};
  TarnUnifiedModelRowItem vision{.id = "g/v",
                                 .apiModelId = "gv",
                                 .displayName = "Gemini Vision",
                                 .providerId = "google",
                                 .vendor = "Google",
                                 .supportsVision = true};
  struct Case {
    TarnAIModelFilterCategory category;
    std::string query;
    // The expected answer of each of the three rows above, in the order in which they are
    // declared.
    bool managed, installed, vision;
  };
  using C = TarnAIModelFilterCategory;
  const Case cases[] = {
      {C::all, "", true, true, true},
      {C::tarnHouse, "", true, false, false},
      {C::cloud, "", true, false, true},
      {C::local, "", false, true, false},
      {C::installed, "", false, true, false},
      {C::reasoning, "", true, false, false},
      {C::vision, "", false, false, true},
      {C::all, "  GEMINI ", false, false, true},   // trimmed, lower-cased, in the name
      {C::all, "llama3", false, true, false},      // API model id
      {C::all, "offline", false, true, false},     // summary
      {C::all, "meta", false, true, false},        // a tag
      {C::all, "secret-id", false, false, false},  // the id is not searched
      {C::all, "   ", true, true, true},
      {C::local, "gemini", false, false, false},  // the category decides first
  };
  // Each row is asked each question, so a case also checks which rows must stay out.
  for (const Case& test : cases) {
    const std::string where = std::string(platform::rawValue(test.category)) + " '" + test.query + "'";
    EXPECT_EQ(managed.matches(test.category, test.query), test.managed) << where;
    EXPECT_EQ(installed.matches(test.category, test.query), test.installed) << where;
    EXPECT_EQ(vision.matches(test.category, test.query), test.vision) << where;
  }
}

TEST_F(TarnUnifiedCatalogBuilderTest, FilterTitlesKeepTheBrandName) {
  EXPECT_EQ(title(TarnAIModelFilterCategory::tarnHouse, TarnLanguage::tr), "Tarnhouse");
  EXPECT_EQ(title(TarnAIModelFilterCategory::tarnHouse, TarnLanguage::en), "Tarnhouse");
  EXPECT_EQ(title(TarnAIModelFilterCategory::reasoning, TarnLanguage::tr), "Akıl Yürütme");
  EXPECT_EQ(title(TarnAIModelFilterCategory::all, TarnLanguage::en), "All");
  // Raw values are matched exactly, unlike search queries: "installed" is known, "Installed" gives
  // no category.
  EXPECT_EQ(platform::fromRawValue<TarnAIModelFilterCategory>("installed"), TarnAIModelFilterCategory::installed);
  EXPECT_EQ(platform::fromRawValue<TarnAIModelFilterCategory>("Installed"), std::nullopt);
}

}  // namespace
