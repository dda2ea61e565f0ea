// Local model discovery against the model-server tool (Ollama's "/api/tags" and
// LM Studio's "/v1/models") and against scripted answers on 127.0.0.1.
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"

#include "CatalogFixtures.hpp"
#include "TestSupport/ModelServerProcess.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::ModelServerProcess;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;
namespace fx = catalogfixtures;

namespace {

// An address where nothing listens: a server's port right after it closed.
std::string closedAddress() {
  // The server closes when gone is destroyed on return, after its address text has been built.
  TestHttpServer gone;
  return gone.url("");
}

// Gives each test its own home, cache directory and registry. The registry must stay declared
// after the cache, because members are built in that order and its options read cache.path().
class TarnAIModelDiscoveryNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  TempDir cache;
  TarnAIModelRegistry registry{
      {.cacheDirectory = cache.path(), .remoteURLOverride = "http://127.0.0.1:9/", .session = {}}};

  // A cached catalog in place of the bundled one.
  void useCatalog(std::vector<Json> models) {
    testsupport::writeText(cache / "models.json", fx::document(std::move(models)).dump());
  }
};

TEST_F(TarnAIModelDiscoveryNetwork, ListsBothServersOfTheModelServerTiedToTheBundledCatalog) {
  ModelServerProcess server({"--model", "llama3.2", "--model", "mystery-model", "--model-size", "2019393189"});
  auto found = registry.discoverLocalModels(server.url(), server.url("/v1"));
  // Two models listed through two protocols give four entries, the Ollama ones first, each group
  // in the order the models were passed.
  ASSERT_EQ(found.size(), 4u);
  const auto bundled = TarnAIModelRegistry::loadBundledFallback();

  EXPECT_EQ(found[0].id, "ollama/llama3.2:latest");
  EXPECT_EQ(found[0].providerId, "ollama");
  EXPECT_EQ(found[0].apiModelId, "llama3.2:latest");
  EXPECT_EQ(found[0].sizeBytes, 2019393189);
  ASSERT_TRUE(found[0].catalogMatch.has_value());
  EXPECT_EQ(found[0].catalogMatch, bundled.model("llama3.2-3b"));
  // A matched model shows the catalog's name; an unmatched one shows its own name with the
  // server's label, as in the next entry.
  EXPECT_EQ(found[0].displayName, "Llama 3.2 3B");

  EXPECT_EQ(found[1], (TarnAIDiscoveredLocalModel{.id = "ollama/mystery-model:latest",
                                                  .providerId = "ollama",
                                                  .apiModelId = "mystery-model:latest",
                                                  .displayName = "mystery-model:latest (Ollama)",
                                                  .sizeBytes = 2019393189,
                                                  .catalogMatch = std::nullopt}));
  // LM Studio's ids: no prefixed alias, so the bare id decides; never a size.
  EXPECT_EQ(found[2].id, "lmstudio/llama3.2");
  EXPECT_EQ(found[2].providerId, "lmstudio");
  EXPECT_FALSE(found[2].sizeBytes.has_value());
  EXPECT_EQ(found[2].catalogMatch, bundled.model("llama3.2"));
  EXPECT_EQ(found[3].displayName, "mystery-model (LM Studio)");
  EXPECT_FALSE(found[3].catalogMatch.has_value());
}

TEST_F(TarnAIModelDiscoveryNetwork, NothingRunningGivesAnEmptyList) {
  // A refused connection counts as an empty list, and so does an address that is malformed or
  // empty; no error reaches the caller.
  EXPECT_TRUE(registry.discoverLocalModels(closedAddress(), closedAddress() + "/v1").empty());
  EXPECT_TRUE(registry.discoverLocalModels("not a url", "").empty());
}

TEST_F(TarnAIModelDiscoveryNetwork, OnlyLmStudioRunning) {
  ModelServerProcess server({"--model", "qwen2.5-7b-instruct"});
  // The failed Ollama request must not keep the LM Studio list from being read.
  auto found = registry.discoverLocalModels(closedAddress(), server.url("/v1"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "lmstudio/qwen2.5-7b-instruct");
  EXPECT_EQ(found[0].catalogMatch->id, "lmstudio-qwen2.5-7b-instruct");  // through the prefixed alias
  EXPECT_FALSE(found[0].sizeBytes.has_value());
}

TEST_F(TarnAIModelDiscoveryNetwork, SlashesAroundTheBaseAreDropped) {
  TestHttpServer server;
  server.on("GET", "/api/tags", TestHttpReply::json(R"({"models":[{"name":"a"}]})"));
  server.on("GET", "/v1/models", TestHttpReply::json(R"({"data":[{"id":"b"}]})"));
  // All trailing slashes are cut before the path is joined: "///" leads to /api/tags and "/v1//"
  // to /v1/models.
  auto found = registry.discoverLocalModels(server.url("///"), server.url("/v1//"));
  ASSERT_EQ(found.size(), 2u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/tags");
  EXPECT_EQ(requests[1].target, "/v1/models");
  EXPECT_EQ(requests[0].method, "GET");
  // Discovery sends no condition, so the server has no tag to answer "not modified" to.
  EXPECT_EQ(requests[0].headerCount("If-None-Match"), 0u);
}

TEST_F(TarnAIModelDiscoveryNetwork, ThePrefixedNameMatchesBeforeTheBareOne) {
  // The bare match stands first in the catalog, so catalog order alone would pick it. The prefixed
  // entry can win only because "ollama/qwen" is looked up before "qwen".
  useCatalog({fx::model("bare-match", "acme", {"qwen"}), fx::model("prefixed-match", "ollama", {"ollama/qwen"})});
  TestHttpServer server;
  server.on("GET", "/api/tags", TestHttpReply::json(R"({"models":[{"name":"qwen"},{"name":"QWEN "}]})"));
  auto found = registry.discoverLocalModels(server.url(""), closedAddress());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].catalogMatch->id, "prefixed-match");
  EXPECT_EQ(found[0].displayName, "Model prefixed-match");
  // The lookup trims and lower-cases the key; the record keeps the server's name.
  EXPECT_EQ(found[1].apiModelId, "QWEN ");
  EXPECT_EQ(found[1].catalogMatch->id, "prefixed-match");
  // Without a prefixed entry, the bare name decides.
  useCatalog({fx::model("bare-match", "acme", {"qwen"})});
  // The first registry has already matched against the earlier catalog, so a new one is built to
  // load the rewritten file.
  TarnAIModelRegistry fresh{
      {.cacheDirectory = cache.path(), .remoteURLOverride = "http://127.0.0.1:9/", .session = {}}};
  EXPECT_EQ(fresh.discoverLocalModels(server.url(""), closedAddress()).at(0).catalogMatch->id, "bare-match");
}

TEST_F(TarnAIModelDiscoveryNetwork, EachServerAnswerIsJudgedOnItsOwn) {
  struct Case {
    const char* what;
    TestHttpReply ollama;
    std::vector<std::string> expectedIds;  // LM Studio always adds "lmstudio/ok"
  };
  // An entry without a usable name is skipped alone, but an element that is not an object discards
  // that server's whole list. In the first case the empty name, the missing name and the number 7
  // drop out, while a, b and c stay whatever their size looks like. A wrong shape, status 500 or
  // an answer delayed by 5 seconds costs only the Ollama part.
  const Case cases[] = {
      {"entries kept and skipped",
       TestHttpReply::json(R"({"models":[{"name":"a","size":"12"},{"name":""},{"size":5},{"name":7},
                                          {"name":"b","size":4.0e9},{"name":"c","size":-1}]})"),
       {"ollama/a", "ollama/b", "ollama/c", "lmstudio/ok"}},
      {"an element that is not an object", TestHttpReply::json(R"({"models":[{"name":"a"},"b"]})"), {"lmstudio/ok"}},
      {"list member missing", TestHttpReply::json(R"({"data":[{"name":"a"}]})"), {"lmstudio/ok"}},
      {"list member not an array", TestHttpReply::json(R"({"models":{"name":"a"}})"), {"lmstudio/ok"}},
      {"top level an array", TestHttpReply::json(R"([{"name":"a"}])"), {"lmstudio/ok"}},
      {"not JSON", TestHttpReply::json("models: a"), {"lmstudio/ok"}},
      {"status 500", TestHttpReply::json(R"({"models":[{"name":"a"}]})", 500), {"lmstudio/ok"}},
      {"slower than the limit",
       TestHttpReply{.status = 200, .body = R"({"models":[{"name":"a"}]})", .headDelay = 5s},
       {"lmstudio/ok"}},
  };
  for (const auto& c : cases) {
    TestHttpServer server;
    server.on("GET", "/api/tags", c.ollama);
    // The same skipping applies to LM Studio: an empty id and a missing id drop out, leaving "ok".
    server.on("GET", "/v1/models", TestHttpReply::json(R"({"data":[{"id":"ok"},{"id":""},{"name":"x"}]})"));
    auto found = registry.discoverLocalModels(server.url(""), server.url("/v1"));
    std::vector<std::string> ids;
    for (const auto& model : found) ids.push_back(model.id);
    EXPECT_EQ(ids, c.expectedIds) << c.what;
    // Only this case returns enough entries for the three reads. The size 4.0e9 becomes the whole
    // number 4000000000, and -1 passes through unchanged.
    if (std::string(c.what) == "entries kept and skipped") {
      EXPECT_FALSE(found[0].sizeBytes.has_value());  // a size given as text
      EXPECT_EQ(found[1].sizeBytes, 4000000000);
      EXPECT_EQ(found[2].sizeBytes, -1);
    }
  }
}

TEST_F(TarnAIModelDiscoveryNetwork, AModelOnBothServersIsListedTwice) {
  useCatalog({fx::model("shared", "acme", {"same"})});
  TestHttpServer server;
  server.on("GET", "/api/tags", TestHttpReply::json(R"({"models":[{"name":"same","size":10}]})"));
  // The LM Studio path is the given base plus "/models", so "/v1" appears only when the caller's
  // base has it.
  server.on("GET", "/models", TestHttpReply::json(R"({"data":[{"id":"same"}]})"));
  auto found = registry.discoverLocalModels(server.url(""), server.url(""));
  // Entries from the two servers are not merged by name; the provider prefix keeps their ids
  // apart, and both point to the same catalog entry.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, "ollama/same");
  EXPECT_EQ(found[1].id, "lmstudio/same");
  EXPECT_EQ(found[0].catalogMatch, found[1].catalogMatch);
}

}  // namespace
