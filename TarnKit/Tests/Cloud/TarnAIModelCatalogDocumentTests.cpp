// The catalog document's strict JSON form, the sync record's form, and the
// queries: lookups, the model filter, free pricing, the memory test and the
// choice of description language; and the bundled catalog under the strict reader.
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"
#include "TarnKit/Cloud/TarnAIModelSyncMeta.hpp"

#include "CatalogFixtures.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Foundation/Bundle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

using namespace tarnkit;
using platform::Json;
namespace fx = catalogfixtures;

namespace {

TarnAIModelCatalogDocument read(const Json& json) { return TarnAIModelCatalogDocument::fromJSON(json); }

// ---- reading ------------------------------------------------------------------------

TEST(TarnAIModelCatalogDocument, ReadsEveryFieldOfAFullModel) {
  // The fixture supplies the required fields; the lines below add the optional groups, leaving
  // some of their members out to see them read as absent.
  Json model = fx::model("m1", "acme", {"one", "uno"});
  model["releaseDate"] = "2025-01-01";
  model["pricing"] = {{"currency", "USD"}, {"inputPer1M", 1}, {"outputPer1M", 2.5}, {"freeTierAvailable", false}};
  model["performance"] = {{"speedTier", "fast"}, {"qualityScore", 80}};
  model["localSpecs"] = {{"minRamGb", 6}, {"ollamaTag", "m1:7b"}, {"quantizations", {"Q4", "Q8"}}};
  auto doc = read(fx::document({model}));
  ASSERT_EQ(doc.models.size(), 1u);
  const auto& m = doc.models[0];
  EXPECT_EQ(m.aliases, (std::vector<std::string>{"one", "uno"}));
  EXPECT_EQ(m.releaseDate, "2025-01-01");
  EXPECT_FALSE(m.knowledgeCutoff.has_value());
  EXPECT_EQ(m.pricing->inputPer1M, 1.0);
  EXPECT_EQ(m.pricing->outputPer1M, 2.5);
  EXPECT_FALSE(m.pricing->cachedInputPer1M.has_value());
  EXPECT_EQ(m.performance->qualityScore, 80);
  EXPECT_EQ(m.localSpecs->minRamGb, 6.0);
  EXPECT_EQ(m.localSpecs->quantizations, (std::vector<std::string>{"Q4", "Q8"}));
  EXPECT_EQ(m.summary.en, "Summary");
  EXPECT_EQ(m.strengths.tr, std::vector<std::string>{"Hızlı"});
  EXPECT_EQ(doc.providers.at(0).description.tr, "Açıklama");
  // Writing and reading again gives an equal document, and equal records hash alike.
  EXPECT_EQ(read(doc.toJSON()), doc);
  EXPECT_EQ(std::hash<TarnAIModelSpec>{}(read(doc.toJSON()).models[0]), std::hash<TarnAIModelSpec>{}(m));
}

TEST(TarnAIModelCatalogDocument, AcceptsWhatTheFormAllows) {
  Json model = fx::model("m1");
  model["pricing"] = nullptr;       // null optional: absent
  model.erase("performance");       // missing optional: absent
  model["defaultTemperature"] = 1;  // an integer reads as a number
  model["contextWindow"] = 8192.0;  // a whole number written with a fraction
  model["unknownKey"] = {1, 2, 3};  // not a field: ignored
  Json doc = fx::document({model});
  doc["extra"] = "ignored";
  doc["providers"][0]["extra"] = true;
  // An empty text is a value, so it passes; a missing language key does not, as the spoiling cases
  // of the next test show.
  doc["models"][0]["summary"]["tr"] = "";
  auto read1 = read(doc);
  EXPECT_FALSE(read1.models[0].pricing.has_value());
  EXPECT_FALSE(read1.models[0].performance.has_value());
  EXPECT_EQ(read1.models[0].defaultTemperature, 1.0);
  EXPECT_EQ(read1.models[0].contextWindow, 8192);
  EXPECT_EQ(read1.models[0].summary.tr, "");

  auto empty = read(fx::document({}, "v", {}));
  EXPECT_TRUE(empty.models.empty());
  EXPECT_TRUE(empty.providers.empty());

  // Ids need not be unique; both models are read.
  EXPECT_EQ(read(fx::document({fx::model("same"), fx::model("same")})).models.size(), 2u);
}

TEST(TarnAIModelCatalogDocument, OneFaultAnywhereRejectsTheWholeDocument) {
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
  };
  // Several cases damage the second model or only the provider, so a reader that stopped checking
  // after the first model, or dropped just the bad entry, would fail here. The value 1e20 is whole
  // but above the largest signed 64-bit number, about 9.22e18, and must be refused rather than cut
  // down.
  const Case cases[] = {
      {"aliases missing", [](Json& d) { d["models"][1].erase("aliases"); }},
      {"aliases null", [](Json& d) { d["models"][1]["aliases"] = nullptr; }},
      {"contextWindow not whole", [](Json& d) { d["models"][1]["contextWindow"] = 8.5; }},
      {"contextWindow beyond 64 bits", [](Json& d) { d["models"][1]["contextWindow"] = 1e20; }},
      {"requiresApiKey as 1", [](Json& d) { d["providers"][0]["requiresApiKey"] = 1; }},
      {"flag as a string", [](Json& d) { d["models"][0]["capabilities"]["vision"] = "true"; }},
      {"capability missing", [](Json& d) { d["models"][0]["capabilities"].erase("audioOutput"); }},
      {"key in other letter case",
       [](Json& d) {
         // The value survives under the key "displayname", so only exact key matching can notice
         // that the required "displayName" is gone.
         d["models"][0]["displayname"] = d["models"][0]["displayName"];
         d["models"][0].erase("displayName");
       }},
      {"alias not a text",
       [](Json& d) {
         d["models"][0]["aliases"] = {"a", 3};
       }},
      {"optional of the wrong type", [](Json& d) { d["models"][0]["pricing"] = "free"; }},
      {"pricing without currency",
       [](Json& d) {
         // Pricing as a whole may be absent, but once present it must carry its currency.
         d["models"][0]["pricing"] = {{"freeTierAvailable", true}};
       }},
      {"local specs of the wrong type",
       [](Json& d) {
         // The optional group is read as strictly as the required fields: the text "8" does not
         // pass for the number 8.
         d["models"][0]["localSpecs"] = {{"minRamGb", "8"}};
       }},
      {"localized text missing a form", [](Json& d) { d["models"][0]["summary"].erase("en"); }},
      {"provider description missing", [](Json& d) { d["providers"][0].erase("description"); }},
      {"ttlSeconds as text", [](Json& d) { d["ttlSeconds"] = "21600"; }},
      {"models not an array", [](Json& d) { d["models"] = Json::object(); }},
      {"a model not an object", [](Json& d) { d["models"][1] = "m2"; }},
  };
  for (const auto& c : cases) {
    // Builds a fresh valid document for each case, so faults do not add up and each throw comes
    // from that case's change alone.
    Json doc = fx::document({fx::model("m1"), fx::model("m2")});
    c.spoil(doc);
    EXPECT_THROW(read(doc), platform::JsonDecodeError) << c.what;
  }
  // Text that is not complete JSON and JSON that is not an object raise the same error type, so
  // callers of decode have one kind to catch.
  EXPECT_THROW(TarnAIModelCatalogDocument::decode("{\"schemaVersion\": 1,"), platform::JsonDecodeError);
  EXPECT_THROW(TarnAIModelCatalogDocument::decode("[]"), platform::JsonDecodeError);
}

TEST(TarnAIModelCatalogDocument, TheBundledCatalogReadsUnderTheStrictReader) {
  auto resource = platform::Bundle::main().resource("ai-models-default", "json");
  ASSERT_TRUE(resource.has_value());
  auto bytes = platform::readFile(*resource);
  ASSERT_TRUE(bytes.has_value());
  auto doc = TarnAIModelCatalogDocument::decode(*bytes);
  // The file was decoded directly above, where a fault in it throws; the registry's loader must
  // arrive at the same document.
  EXPECT_EQ(doc, TarnAIModelRegistry::loadBundledFallback());
  EXPECT_NE(doc.catalogVersion, "fallback");
  EXPECT_GE(doc.ttlSeconds, 300);
  ASSERT_TRUE(doc.provider("ollama") && doc.provider("ollama")->isLocal());
  ASSERT_TRUE(doc.provider("lmstudio") && doc.provider("lmstudio")->isLocal());

  std::size_t local = 0;
  for (const auto& model : doc.models) {
    ASSERT_TRUE(doc.provider(model.providerId).has_value()) << model.id;
    if (!model.isLocal()) {
      // A model that is not local needs pricing with a charge for input or output; pricing with
      // both left out would count as free.
      EXPECT_TRUE(model.pricing && !model.pricing->isFree()) << model.id;
      continue;
    }
    ++local;
    ASSERT_TRUE(model.localSpecs.has_value()) << model.id;
    EXPECT_TRUE(model.localSpecs->diskSizeGb.has_value()) << model.id;
    EXPECT_TRUE(model.localSpecs->minRamGb.has_value()) << model.id;
    // A model installed under its tag is found as local discovery asks for it.
    if (auto tag = model.localSpecs->ollamaTag; tag && model.providerId == "ollama") {
      EXPECT_EQ(doc.model("ollama/" + *tag)->id, model.id);
    }
    if (model.providerId == "lmstudio") {
      EXPECT_EQ(doc.model("lmstudio/" + *model.localSpecs->lmStudioId)->id, model.id);
    }
  }
  // Guards against the loop passing only because it met few local models or none.
  EXPECT_GE(local, 5u);
  // What a default Ollama install lists ("name:latest") finds its entry.
  EXPECT_EQ(doc.model("ollama/llama3.2:latest")->id, "llama3.2-3b");
}

// ---- the sync record ---------------------------------------------------------------

TEST(TarnAIModelSyncMeta, OriginMustBeOneOfItsExactTexts) {
  // Only sourceUrl and origin are given, so this also shows that the other fields of the record
  // may be absent.
  Json meta{{"sourceUrl", "https://example.test/models.json"}, {"origin", "bundled"}};
  EXPECT_EQ(TarnAIModelSyncMeta::fromJSON(meta).origin, TarnAICatalogOrigin::bundled);
  for (const char* bad : {"Bundled", "remote ", "cache"}) {
    meta["origin"] = bad;
    EXPECT_THROW(TarnAIModelSyncMeta::fromJSON(meta), platform::JsonDecodeError) << bad;
  }
  meta.erase("origin");
  EXPECT_THROW(TarnAIModelSyncMeta::fromJSON(meta), platform::JsonDecodeError);
  EXPECT_EQ(platform::fromRawValue<TarnAIRamFit>("tight"), TarnAIRamFit::tight);
  EXPECT_FALSE(platform::fromRawValue<TarnAIRamFit>("Tight").has_value());
}

TEST(TarnAIModelSyncMeta, AbsentFieldsAreLeftOutAndTheFileRoundTrips) {
  TarnAIModelSyncMeta meta{.etag = std::nullopt,
                           .lastSyncedAt = "2026-01-31T08:15:00Z",
                           .lastCheckedAt = "2026-01-31T08:15:00Z",
                           .sourceUrl = "https://example.test/models.json",
                           .catalogVersion = "2026.1",
                           .origin = TarnAICatalogOrigin::remote};
  const std::string text = platform::writeJson(meta.toJSON(), platform::JsonStyle::pretty);
  // The pretty style is fixed to the byte: keys in alphabetical order, two spaces of indent, a
  // space on both sides of the colon, escaped slashes. The unset etag leaves no key, not a null.
  EXPECT_EQ(text,
            "{\n"
            "  \"catalogVersion\" : \"2026.1\",\n"
            "  \"lastCheckedAt\" : \"2026-01-31T08:15:00Z\",\n"
            "  \"lastSyncedAt\" : \"2026-01-31T08:15:00Z\",\n"
            "  \"origin\" : \"remote\",\n"
            "  \"sourceUrl\" : \"https:\\/\\/example.test\\/models.json\"\n"
            "}");
  EXPECT_EQ(TarnAIModelSyncMeta::fromJSON(platform::parseJson(text)), meta);
}

// ---- queries ----------------------------------------------------------------------------

TEST(TarnAIModelCatalogQueries, DescriptionsFallBackToTheOtherLanguageOnlyWhenEmpty) {
  struct Case {
    TarnAILocalizedText text;
    TarnLanguage language;
    std::string expected;
  };
  // Turkish prefers the tr text and German the en text. For German with en empty, the result is
  // the tr text; a single space counts as filled, and two empty texts give an empty result.
  const Case cases[] = {
      {{.tr = "Türkçe", .en = "English"}, TarnLanguage::tr, "Türkçe"},
      {{.tr = "Türkçe", .en = "English"}, TarnLanguage::de, "English"},
      {{.tr = "", .en = "English"}, TarnLanguage::tr, "English"},
      {{.tr = "Türkçe", .en = ""}, TarnLanguage::de, "Türkçe"},
      {{.tr = " ", .en = "English"}, TarnLanguage::tr, " "},
      {{.tr = "", .en = ""}, TarnLanguage::en, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text.resolved(c.language), c.expected);

  TarnAILocalizedList list{.tr = {}, .en = {"a", "b"}};
  EXPECT_EQ(list.resolved(TarnLanguage::tr), (std::vector<std::string>{"a", "b"}));
  list.tr = {""};  // one empty item is not an empty list
  EXPECT_EQ(list.resolved(TarnLanguage::tr), std::vector<std::string>{""});
}

TEST(TarnAIModelCatalogQueries, FreePricingLooksAtInputAndOutputOnly) {
  // The cached price is 3.0 in every case, so each true result shows that it plays no part; the
  // free tier flag is set once, with real prices, to show that it does not make a model free.
  auto pricing = [](std::optional<double> in, std::optional<double> out, bool freeTier = false) {
    return TarnAIModelPricing{.currency = "USD",
                              .inputPer1M = in,
                              .outputPer1M = out,
                              .cachedInputPer1M = 3.0,
                              .freeTierAvailable = freeTier};
  };
  EXPECT_TRUE(pricing(0.0, std::nullopt).isFree());
  // A missing price counts as zero, so a model with no input or output price is free.
  EXPECT_TRUE(pricing(std::nullopt, std::nullopt).isFree());
  EXPECT_FALSE(pricing(0.0001, std::nullopt).isFree());
  EXPECT_FALSE(pricing(0.0, 0.5).isFree());
  EXPECT_FALSE(pricing(1.0, 2.0, true).isFree());
}

TEST(TarnAIModelCatalogQueries, MemoryFit) {
  auto spec = [](Json model) { return TarnAIModelSpec::fromJSON(model); };
  const auto defaults = spec(fx::localModel("d"));  // every local spec absent: 8 and 12
  // Only the minimum is given. Being tight at 20 and comfortable at 24 agrees with a recommended
  // amount of one and a half times the minimum, 1.5 times 16 being 24, as does the default pair 8
  // and 12.
  const auto sixteen = spec(fx::localModel("s", {{"minRamGb", 16}}));
  // The recommended amount lies below the minimum. At 12 GB the model is comfortable because 12
  // reaches the recommended 10; testing the minimum of 16 first would give exceeds.
  const auto inverted = spec(fx::localModel("i", {{"minRamGb", 16}, {"recommendedRamGb", 10}}));
  Json capitalLocal = fx::localModel("c");
  capitalLocal["deployment"] = "Local";
  Json spaced = fx::localModel("t");
  // Deployment ignores letter case but is not trimmed, so this model is not local and gets the
  // cloud answer even on a 1 GB host.
  spaced["deployment"] = "local ";
  Json noSpecs = fx::localModel("n");
  noSpecs.erase("localSpecs");
  Json cloud = fx::model("cloud");
  // Memory is judged only when the model is local and has localSpecs: this one has specs without
  // being local, and the one above is local without specs.
  cloud["localSpecs"] = Json::object();

  struct Case {
    TarnAIModelSpec model;
    double host;
    TarnAIRamFit expected;
  };
  // Ordering comparisons with NaN are false, so an unknown host size must end as exceeds and not
  // as a fit.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {defaults, 8.0, TarnAIRamFit::tight},           {defaults, 12.0, TarnAIRamFit::comfortable},
      {defaults, 7.5, TarnAIRamFit::exceeds},         {defaults, nan, TarnAIRamFit::exceeds},
      {sixteen, 20.0, TarnAIRamFit::tight},           {sixteen, 24.0, TarnAIRamFit::comfortable},
      {sixteen, 15.9, TarnAIRamFit::exceeds},         {inverted, 12.0, TarnAIRamFit::comfortable},
      {spec(capitalLocal), 8.0, TarnAIRamFit::tight}, {spec(spaced), 1.0, TarnAIRamFit::cloud},
      {spec(noSpecs), 1.0, TarnAIRamFit::cloud},      {spec(cloud), 1.0, TarnAIRamFit::cloud},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.model.ramFit(c.host), c.expected)
        << c.model.id << " on " << c.host << " GB gave " << platform::rawValue(c.model.ramFit(c.host));
  }
  EXPECT_TRUE(spec(capitalLocal).isLocal());
  EXPECT_FALSE(spec(spaced).isLocal());
}

TEST(TarnAIModelCatalogQueries, ModelLookupTrimsAndIgnoresCaseOfTheKeyOnly) {
  Json first = fx::model("first", "acme", {"shared", "Mixed Alias"});
  Json second = fx::model("second", "acme", {"shared"});
  Json padded = fx::model(" padded", "acme");
  auto doc = read(fx::document({first, second, padded}));

  // Both models carry the alias "shared"; the earlier one in the catalog wins. Spaces, tabs and
  // line breaks around the key are cut first.
  EXPECT_EQ(doc.model(" \n SHARED\t\n")->id, "first");
  EXPECT_EQ(doc.model("mixed alias")->id, "first");
  // Matches a text that the test sets neither as id nor as alias, so lookup covers more than those
  // two.
  EXPECT_EQ(doc.model("SECOND-API")->id, "second");
  EXPECT_EQ(doc.model("second")->id, "second");
  EXPECT_FALSE(doc.model(" \n\t").has_value());
  EXPECT_FALSE(doc.model("").has_value());
  EXPECT_FALSE(doc.model("padded").has_value());  // the model's own texts are not trimmed
  EXPECT_FALSE(doc.model("unknown").has_value());

  EXPECT_EQ(doc.provider("ACME")->id, "acme");
  // Provider lookup ignores case as well but does not trim, unlike model lookup.
  EXPECT_FALSE(doc.provider(" acme").has_value());
}

TEST(TarnAIModelCatalogQueries, FilterKeepsCatalogOrderAndMatchesEachFieldAsItsRuleSays) {
  Json a = fx::model("a", "OpenAI");
  a["recommendedFor"] = {"coding", "general"};
  // The arguments stand for tool calling and vision, in that order, as the two filter results
  // below show.
  a["capabilities"] = fx::capabilities(true, false);
  Json b = fx::localModel("b");
  b["recommendedFor"] = {"Coding"};
  b["capabilities"] = fx::capabilities(true, true);
  Json c = fx::model("c", "openai");
  c["capabilities"] = fx::capabilities(false, true);
  // Listing a twice lets the results show that duplicates stay and keep their places.
  auto doc = read(fx::document({a, b, c, a}));

  auto ids = [&](const TarnAIModelFilter& filter) {
    std::vector<std::string> out;
    for (const auto& m : doc.filteredModels(filter)) out.push_back(m.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids({}), (V{"a", "b", "c", "a"}));
  EXPECT_EQ(ids({.providerId = "openai"}), (V{"a", "c", "a"}));
  // An empty provider text means no filter, the same as leaving it out.
  EXPECT_EQ(ids({.providerId = ""}), (V{"a", "b", "c", "a"}));
  EXPECT_EQ(ids({.deployment = "LOCAL"}), (V{"b"}));
  // This field is matched with exact letter case, unlike provider and deployment: "coding" finds
  // a, "Coding" finds b.
  EXPECT_EQ(ids({.recommendedFor = "coding"}), (V{"a", "a"}));
  EXPECT_EQ(ids({.recommendedFor = "Coding"}), (V{"b"}));
  EXPECT_EQ(ids({.requiringToolCalling = true}), (V{"a", "b", "a"}));
  // Conditions combine: tool calling alone leaves a, b and a, and vision then removes both a
  // entries.
  EXPECT_EQ(ids({.requiringToolCalling = true, .requiringVision = true}), (V{"b"}));
  EXPECT_EQ(ids({.providerId = " openai"}), V{});
  EXPECT_TRUE(read(fx::document({})).filteredModels({}).empty());
}

}  // namespace
