// The observable catalog store over a real registry, its refreshes run through the
// main queue against a catalog server on 127.0.0.1.
#include "TarnKit/Cloud/TarnAIModelCatalogStore.hpp"

#include "CatalogFixtures.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;
namespace fx = catalogfixtures;

namespace {

class TarnAIModelCatalogStoreNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv noEnvironmentURL{"TARNHOUSE_AI_MODELS_URL", std::nullopt};
  TempDir cache;
  TestHttpServer server;
  std::string url = server.url("/models.json");

  std::shared_ptr<TarnAIModelRegistry> makeRegistry(std::string address) {
    return std::make_shared<TarnAIModelRegistry>(TarnAIModelRegistryOptions{
        .cacheDirectory = cache.path(), .remoteURLOverride = std::move(address), .session = {}});
  }
  // Refreshes and waits for the refresh's completion on the main queue.
  static void refreshAndWait(TarnAIModelCatalogStore& store, bool force, bool discover) {
    bool done = false;
    store.refresh({.force = force, .discoverLocal = discover, .completion = [&] { done = true; }});
    ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return done; }, 20s));
  }
};

TEST_F(TarnAIModelCatalogStoreNetwork, StartsWithTheBundledCatalogEvenWhenACacheExists) {
  testsupport::writeText(cache / "models.json", fx::document({fx::model("cached")}, "cached").dump());
  TarnAIModelCatalogStore store(makeRegistry(url));
  EXPECT_EQ(store.document(), TarnAIModelRegistry::loadBundledFallback());
  EXPECT_EQ(store.meta(), (TarnAIModelSyncMeta{.sourceUrl = std::string(TarnAIModelRegistry::defaultCatalogURL),
                                               .origin = TarnAICatalogOrigin::bundled}));
  EXPECT_TRUE(store.discoveredLocalModels().empty());
  EXPECT_FALSE(store.isSyncing());
}

TEST_F(TarnAIModelCatalogStoreNetwork, ARefreshPublishesTheDownloadedCatalog) {
  server.on("GET", "/models.json", TestHttpReply::json(fx::document({fx::model("fresh")}, "2026.8").dump()));
  TarnAIModelCatalogStore store(makeRegistry(url));
  bool done = false;
  store.refresh({.completion = [&] { done = true; }});
  EXPECT_TRUE(store.isSyncing());  // set before the call returns
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return done; }, 20s));
  EXPECT_FALSE(store.isSyncing());
  EXPECT_EQ(store.document().catalogVersion, "2026.8");
  EXPECT_EQ(store.meta().origin, TarnAICatalogOrigin::remote);
}

TEST_F(TarnAIModelCatalogStoreNetwork, WithoutNetworkOrCacheTheFallbackStaysWithTheResolvedSource) {
  TarnAIModelCatalogStore store(makeRegistry("http://127.0.0.1:9/models.json"));
  refreshAndWait(store, true, false);
  EXPECT_EQ(store.document(), TarnAIModelRegistry::loadBundledFallback());
  EXPECT_EQ(store.meta().origin, TarnAICatalogOrigin::bundled);
  EXPECT_EQ(store.meta().sourceUrl, "http://127.0.0.1:9/models.json");
  EXPECT_FALSE(store.isSyncing());
}

TEST_F(TarnAIModelCatalogStoreNetwork, ARefreshWhileOneRunsChangesNothing) {
  // A cache past its interval with a tag: the first refresh asks with the tag;
  // a forced refresh asked for meanwhile must not force anything.
  testsupport::writeText(cache / "models.json", fx::document({fx::model("cached")}, "2026.5").dump());
  testsupport::writeText(cache / "sync-meta.json",
                         platform::writeJson(TarnAIModelSyncMeta{.etag = "\"tag\"",
                                                                 .lastCheckedAt = "2020-01-01T00:00:00Z",
                                                                 .sourceUrl = url,
                                                                 .catalogVersion = "2026.5",
                                                                 .origin = TarnAICatalogOrigin::remote}
                                                 .toJSON()));
  server.on("GET", "/models.json", TestHttpReply{.status = 304, .headDelay = 500ms});
  TarnAIModelCatalogStore store(makeRegistry(url));
  int changes = 0;
  auto subscription = store.subscribe([&] { ++changes; });

  bool first = false;
  bool second = false;
  store.refresh({.completion = [&] { first = true; }});
  store.refresh({.force = true, .discoverLocal = true, .completion = [&] { second = true; }});
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return first && second; }, 20s));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("If-None-Match"), "\"tag\"");
  EXPECT_EQ(store.document().catalogVersion, "2026.5");
  EXPECT_EQ(changes, 6);  // syncing on, load (2), sync (2), syncing off
}

TEST_F(TarnAIModelCatalogStoreNetwork, WithinTheIntervalTheCacheIsPublishedTwiceAndObserversSeeEachChange) {
  server.on("GET", "/models.json", TestHttpReply::json(fx::document({fx::model("cached")}, "2026.5").dump()));
  TarnAIModelCatalogStore store(makeRegistry(url));
  refreshAndWait(store, true, false);  // sets the check time: nothing is due afterwards

  std::vector<std::pair<std::string, bool>> seen;  // catalog version and syncing flag at each notice
  auto subscription = store.subscribe([&] { seen.emplace_back(store.document().catalogVersion, store.isSyncing()); });
  const auto requestsBefore = server.requests().size();
  refreshAndWait(store, false, false);
  EXPECT_EQ(server.requests().size(), requestsBefore);
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [version, syncing] : seen) EXPECT_EQ(version, "2026.5");
  EXPECT_FALSE(seen.back().second);  // the last notice reads the finished state

  // With discovery asked for, its list is published too (one more notice); the
  // default local servers are not running here, so it is empty.
  seen.clear();
  refreshAndWait(store, false, true);
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_FALSE(store.isSyncing());
}

TEST_F(TarnAIModelCatalogStoreNetwork, DestroyingTheStoreStopsARunningRefresh) {
  server.on("GET", "/models.json", TestHttpReply{.status = 200, .body = "{}", .headDelay = 30s});
  bool completed = false;
  {
    TarnAIModelCatalogStore store(makeRegistry(url));
    store.refresh({.force = true, .completion = [&] { completed = true; }});
    ASSERT_TRUE(server.waitForRequests(1, 5s));
  }
  platform::MainQueue::drain();  // work posted by the stopped refresh finds no store
  EXPECT_FALSE(completed);
}

}  // namespace
