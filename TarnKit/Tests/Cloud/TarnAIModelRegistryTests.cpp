// The model registry: the catalog address, the cache and fallback chain, and the
// remote sync against a real HTTP server on 127.0.0.1 (entity tags, the check
// interval, the 8-second limit, refused and failed downloads).
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"

#include "CatalogFixtures.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnkit;
using namespace std::chrono_literals;
using platform::Json;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TestHttpReply;
using testsupport::TestHttpServer;
namespace fs = std::filesystem;
namespace fx = catalogfixtures;

namespace {

// The one model is named after the version, so catalogs of two versions differ in their models as
// well as in catalogVersion. The same text serves as the seeded file and as the reply body, which
// lets tests compare models.json byte for byte.
std::string catalogText(const std::string& version, std::int64_t ttl = 21600) {
  Json doc = fx::document({fx::model("m-" + version)}, version);
  doc["ttlSeconds"] = ttl;
  return doc.dump(2);
}

// A negative argument gives a time in the future: -3600 means one hour from now. The cast is
// needed because a duration in fractional seconds does not convert to the system clock's duration
// by itself.
std::string isoSecondsAgo(double seconds) {
  return platform::formatISO8601(platform::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                       std::chrono::duration<double>(seconds)));
}

// Writes past the registry, as an earlier process would have left the file. A registry that has
// already loaded keeps its memory copy, so tests build a new one after calling this.
void writeMeta(const fs::path& folder, const TarnAIModelSyncMeta& meta) {
  testsupport::writeText(folder / "sync-meta.json", platform::writeJson(meta.toJSON(), platform::JsonStyle::pretty));
}

// Reads from disk rather than from a result, so that a test can tell what was stored from what is
// merely held in memory.
TarnAIModelSyncMeta readMetaFile(const fs::path& folder) {
  return TarnAIModelSyncMeta::fromJSON(platform::parseJson(testsupport::readText(folder / "sync-meta.json")));
}

// Replaces the program's resources folder for the life of the object.
class ScopedResources {
 public:
  // Both members copy the current bundle state before the body replaces it, so the order matters.
  // Only the folder changes, as the program's info is passed back as it was. Nested objects must
  // end in reverse order, which block scope ensures; otherwise an inner override would be put back
  // last.
  explicit ScopedResources(std::optional<fs::path> folder)
      : info_(platform::Bundle::main().info()), old_(platform::Bundle::main().resourcesFolder()) {
    platform::Bundle::overrideMain(info_, std::move(folder));
  }
  ~ScopedResources() { platform::Bundle::overrideMain(info_, old_); }

 private:
  platform::BundleInfo info_;
  std::optional<fs::path> old_;
};

// Each test gets its own home and cache folder, since the framework builds a new fixture per test.
// The environment variable is cleared too: it outranks the defaults and the built-in address, so a
// value set in the developer's shell would change the results.
class TarnAIModelRegistryTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  ScopedEnv noEnvironmentURL{"TARNHOUSE_AI_MODELS_URL", std::nullopt};
  TempDir cache;

  // Each call builds a new registry over the same cache folder. A second call in one test
  // therefore acts like a later process: it has no memory copy and starts from the files.
  TarnAIModelRegistry registry(std::optional<std::string> url = std::nullopt) {
    return TarnAIModelRegistry({.cacheDirectory = cache.path(), .remoteURLOverride = std::move(url), .session = {}});
  }
};

// ---- the catalog address -----------------------------------------------------------

TEST_F(TarnAIModelRegistryTest, CatalogAddressTakesTheFirstNonBlankCandidate) {
  const std::string key(TarnAIModelRegistry::catalogURLDefaultsKey);
  EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL(), TarnAIModelRegistry::defaultCatalogURL);

  // The candidates are tried in the order argument, environment variable, user defaults, built-in
  // address. The surrounding blanks, tabs and line breaks are trimmed first, and a candidate with
  // nothing left is skipped.
  platform::UserDefaults::standard().set(key, " http://defaults.test/models.json \n");
  EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL(), "http://defaults.test/models.json");
  {
    ScopedEnv env("TARNHOUSE_AI_MODELS_URL", "\thttp://env.test/models.json ");
    EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL(), "http://env.test/models.json");
    // A blank argument counts as not given, so the search goes on to the environment.
    EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL("  \n "), "http://env.test/models.json");
    EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL("  https://override.test/m.json "),
              "https://override.test/m.json");
  }
  {
    // A variable that is set but blank must not end the search; the defaults entry stored above
    // still applies.
    ScopedEnv blank("TARNHOUSE_AI_MODELS_URL", "   ");
    EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL(), "http://defaults.test/models.json");
  }
  platform::UserDefaults::standard().set(key, "  ");
  EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL(), TarnAIModelRegistry::defaultCatalogURL);
  // No syntax check at this step.
  EXPECT_EQ(TarnAIModelRegistry::resolvedCatalogURL("not a url"), "not a url");
}

TEST_F(TarnAIModelRegistryTest, DefaultCacheFolderIsUnderApplicationSupportAndNotCreatedEarly) {
  TarnAIModelRegistry shared;
  EXPECT_EQ(shared.cacheDirectory(), home.dataHome() / "Tarnhouse" / "AI");
  EXPECT_EQ(shared.modelsFileURL(), home.dataHome() / "Tarnhouse" / "AI" / "models.json");
  EXPECT_EQ(shared.metaFileURL(), home.dataHome() / "Tarnhouse" / "AI" / "sync-meta.json");
  // Loading has to cope with a missing folder and must not create it as a side effect.
  shared.loadCurrent();
  EXPECT_FALSE(fs::exists(shared.cacheDirectory()));
}

// ---- loading ------------------------------------------------------------------------------

TEST_F(TarnAIModelRegistryTest, WithoutCacheTheBundledCatalogIsCurrent) {
  // The address matters here only because it must come back as the meta's sourceUrl.
  auto current = registry("http://127.0.0.1:9/models.json").loadCurrent();
  EXPECT_EQ(current.document, TarnAIModelRegistry::loadBundledFallback());
  // The comparison above would also pass if both sides were the empty fallback, so this proves
  // that a real bundled catalog was found.
  EXPECT_FALSE(current.document.models.empty());
  // The fields left out here are the tag and the two times. Comparing the whole struct therefore
  // also checks that they are unset.
  EXPECT_EQ(current.meta, (TarnAIModelSyncMeta{.sourceUrl = "http://127.0.0.1:9/models.json",
                                               .catalogVersion = current.document.catalogVersion,
                                               .origin = TarnAICatalogOrigin::bundled}));
}

TEST_F(TarnAIModelRegistryTest, WithoutAnyResourceTheEmptyFallbackIsCurrent) {
  TempDir emptyResources;
  // Declared after the temporary folder, so the override is undone before that folder is removed.
  ScopedResources resources(emptyResources.path());
  auto fallback = TarnAIModelRegistry::loadBundledFallback();
  EXPECT_EQ(fallback.schemaVersion, 1);
  EXPECT_EQ(fallback.catalogVersion, "fallback");
  EXPECT_EQ(fallback.ttlSeconds, 21600);
  EXPECT_EQ(fallback.source, TarnAIModelRegistry::defaultCatalogURL);
  EXPECT_TRUE(fallback.models.empty() && fallback.providers.empty());
  // The time itself is not fixed by this test; it only has to parse as ISO 8601.
  EXPECT_TRUE(platform::parseISO8601(fallback.updatedAt).has_value());

  // The first case was a folder without a catalog in it, this one is no folder at all. This inner
  // override ends first and puts the empty folder back, then the outer one restores the real
  // resources.
  ScopedResources none(std::nullopt);
  EXPECT_EQ(registry().loadCurrent().document.catalogVersion, "fallback");
}

TEST_F(TarnAIModelRegistryTest, ACacheWithoutMetaIsALocalCacheWithoutTagOrCheckTime) {
  testsupport::writeText(cache / "models.json", catalogText("2026.3"));
  auto current = registry().loadCurrent();
  EXPECT_EQ(current.document.catalogVersion, "2026.3");
  // With no meta file, the version comes from the catalog and the address from the usual lookup,
  // which ends at the built-in one here.
  EXPECT_EQ(current.meta, (TarnAIModelSyncMeta{.sourceUrl = std::string(TarnAIModelRegistry::defaultCatalogURL),
                                               .catalogVersion = "2026.3",
                                               .origin = TarnAICatalogOrigin::localCache}));
}

TEST_F(TarnAIModelRegistryTest, ACacheWithoutModelsFallsBackEvenWithAValidMeta) {
  // The file parses and its version agrees with the meta written below, so the empty model list is
  // the one reason to reject it.
  testsupport::writeText(cache / "models.json", fx::document({}, "2026.3").dump());
  writeMeta(cache.path(), {.etag = "\"x\"",
                           .sourceUrl = "https://example.test",
                           .catalogVersion = "2026.3",
                           .origin = TarnAICatalogOrigin::remote});
  auto current = registry().loadCurrent();
  EXPECT_EQ(current.document, TarnAIModelRegistry::loadBundledFallback());
  EXPECT_EQ(current.meta.origin, TarnAICatalogOrigin::bundled);
  // The tag has to go together with the rejected catalog. If it were sent later, a 304 would
  // confirm a catalog that is not the one in use.
  EXPECT_FALSE(current.meta.etag.has_value());
}

TEST_F(TarnAIModelRegistryTest, AMetaDescribingAnotherCatalogLosesItsTag) {
  testsupport::writeText(cache / "models.json", catalogText("2026.3"));
  // The file holds 2026.3 while this meta and its tag speak of 2026.4. Sending that tag could
  // bring a 304 meaning that 2026.4 is already here, and the older content would stay in place.
  const TarnAIModelSyncMeta stale{.etag = "\"v4\"",
                                  .lastSyncedAt = isoSecondsAgo(10),
                                  .lastCheckedAt = isoSecondsAgo(10),
                                  .sourceUrl = "https://example.test",
                                  .catalogVersion = "2026.4",
                                  .origin = TarnAICatalogOrigin::remote};
  writeMeta(cache.path(), stale);
  auto current = registry().loadCurrent();
  // Only the tag is dropped. The check time, address, version and origin stay as stored, even
  // though the version differs from the catalog's.
  TarnAIModelSyncMeta expected = stale;
  expected.etag.reset();
  EXPECT_EQ(current.meta, expected);

  // A meta that matches its catalog is used unchanged.
  TarnAIModelSyncMeta matching = stale;
  matching.catalogVersion = "2026.3";
  writeMeta(cache.path(), matching);
  EXPECT_EQ(registry().loadCurrent().meta, matching);
}

TEST_F(TarnAIModelRegistryTest, AfterTheFirstLoadTheMemoryCopyIsCurrent) {
  testsupport::writeText(cache / "models.json", catalogText("2026.3"));
  // One named registry is used for both loads, because a new one would read the changed file.
  auto r = registry();
  EXPECT_EQ(r.loadCurrent().document.catalogVersion, "2026.3");
  testsupport::writeText(cache / "models.json", catalogText("2026.9"));
  EXPECT_EQ(r.loadCurrent().document.catalogVersion, "2026.3");
}

TEST_F(TarnAIModelRegistryTest, AnAddressThatIsNoURLMakesNoRequestAndWritesNothing) {
  auto r = registry("not a url");
  // The sync is forced so that the check interval cannot be the reason why nothing happens. The
  // address lookup lets this text through, so it is the sync that has to turn it down.
  auto result = r.syncIfNeeded(true);
  EXPECT_FALSE(result.updated);
  EXPECT_EQ(result.document, TarnAIModelRegistry::loadBundledFallback());
  EXPECT_FALSE(fs::exists(cache.path() / "sync-meta.json"));
  EXPECT_FALSE(fs::exists(cache.path() / "models.json"));
}

// ---- syncing against a server -------------------------------------------------------

class TarnAIModelRegistryNetwork : public TarnAIModelRegistryTest {
 protected:
  // Must stay above url, whose initializer calls the server; members are initialized in the order
  // they are declared.
  TestHttpServer server;
  std::string url = server.url("/api/v1/ai/models.json");

  // Calling this again in the same test changes the answer for later requests, which is how a test
  // goes from a download to a 304.
  void serve(TestHttpReply reply) { server.on("GET", "/api/v1/ai/models.json", std::move(reply)); }
  // No value leaves the ETag header out, while an empty string sends the header with an empty
  // value. The registry treats the two differently.
  static TestHttpReply catalogReply(const std::string& body, std::optional<std::string> etag) {
    TestHttpReply reply = TestHttpReply::json(body);
    if (etag) reply.headers.push_back({"ETag", *etag});
    return reply;
  }
  // A cache as a sync left it, last checked `secondsAgo` seconds ago.
  void seedCache(const std::string& version, std::optional<std::string> etag, double secondsAgo,
                 std::int64_t ttl = 21600) {
    // The catalog and the meta get the same version; if they differed, the tag would be dropped on
    // load and no sync could send it.
    testsupport::writeText(cache / "models.json", catalogText(version, ttl));
    writeMeta(cache.path(), {.etag = std::move(etag),
                             .lastSyncedAt = isoSecondsAgo(secondsAgo),
                             .lastCheckedAt = isoSecondsAgo(secondsAgo),
                             .sourceUrl = url,
                             .catalogVersion = version,
                             .origin = TarnAICatalogOrigin::remote});
  }
  std::string modelsFile() { return testsupport::readText(cache / "models.json"); }
};

TEST_F(TarnAIModelRegistryNetwork, FirstSyncStoresTheCatalogAsReceivedThenAnswers304ToItsTag) {
  const std::string body = catalogText("2026.5") + "\n  ";  // stored byte for byte, spaces and all
  serve(catalogReply(body, "\"abc\""));
  auto r = registry(url);
  // The cache is empty and so there is no check time, which makes even an unforced sync due.
  auto first = r.syncIfNeeded(false);
  ASSERT_TRUE(first.updated);
  EXPECT_EQ(first.document.catalogVersion, "2026.5");
  EXPECT_EQ(modelsFile(), body);
  EXPECT_EQ(first.meta.etag, "\"abc\"");
  EXPECT_EQ(first.meta.origin, TarnAICatalogOrigin::remote);
  EXPECT_EQ(first.meta.sourceUrl, url);
  EXPECT_EQ(first.meta.catalogVersion, "2026.5");
  ASSERT_TRUE(first.meta.lastCheckedAt.has_value());
  // A download sets both times to the same moment; later on, a 304 moves them apart.
  EXPECT_EQ(first.meta.lastSyncedAt, first.meta.lastCheckedAt);
  EXPECT_EQ(readMetaFile(cache.path()), first.meta);
  EXPECT_EQ(r.loadCurrent().document, first.document);

  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "TarnKit-AICatalog/1.0");
  EXPECT_EQ(request.headerCount("If-None-Match"), 0u);

  // Within the check interval nothing is asked.
  EXPECT_FALSE(r.syncIfNeeded(false).updated);
  EXPECT_EQ(server.requests().size(), 1u);

  // A later process, past the interval: the tag goes out and a 304 moves only
  // the check time on.
  TarnAIModelSyncMeta aged = first.meta;
  // The catalog's ttl is 21600 seconds, so a check 22000 seconds ago is past the interval.
  aged.lastCheckedAt = isoSecondsAgo(22000);
  writeMeta(cache.path(), aged);
  serve(TestHttpReply{.status = 304});
  // A new registry is needed, since the first one still holds the recent check time in memory and
  // would not ask.
  auto later = registry(url);
  auto second = later.syncIfNeeded(false);
  EXPECT_FALSE(second.updated);
  EXPECT_EQ(server.requests().at(1).header("If-None-Match"), "\"abc\"");
  EXPECT_EQ(second.document, first.document);
  TarnAIModelSyncMeta expected = aged;
  // The new check time cannot be known beforehand, so it is taken from the result. The inequality
  // below is what shows that it really moved.
  expected.lastCheckedAt = second.meta.lastCheckedAt;
  EXPECT_EQ(second.meta, expected);
  EXPECT_NE(second.meta.lastCheckedAt, aged.lastCheckedAt);
  EXPECT_EQ(readMetaFile(cache.path()), second.meta);
  EXPECT_EQ(modelsFile(), body);
}

TEST_F(TarnAIModelRegistryNetwork, AForcedSyncSendsNoTag) {
  // A check 10 seconds ago is far from due, so the request can only come from forcing it.
  seedCache("2026.5", "\"abc\"", 10);
  serve(catalogReply(catalogText("2026.6"), "\"def\""));
  auto result = registry(url).syncIfNeeded(true);
  EXPECT_TRUE(result.updated);
  // Without a tag the server has no ground for a 304 and has to send the full catalog.
  EXPECT_EQ(server.requests().at(0).headerCount("If-None-Match"), 0u);
  EXPECT_EQ(result.meta.etag, "\"def\"");
  EXPECT_EQ(readMetaFile(cache.path()).catalogVersion, "2026.6");
}

TEST_F(TarnAIModelRegistryNetwork, TheEntityTagFollowsTheReplyHeader) {
  // No header keeps the old tag; an empty header stores an empty tag, which is
  // never sent.
  seedCache("2026.5", "\"abc\"", 30000);
  serve(catalogReply(catalogText("2026.6"), std::nullopt));
  EXPECT_EQ(registry(url).syncIfNeeded(false).meta.etag, "\"abc\"");

  // The sync above replaced both files, so the old state is laid down again.
  seedCache("2026.5", "\"abc\"", 30000);
  serve(catalogReply(catalogText("2026.6"), ""));
  auto emptied = registry(url).syncIfNeeded(false);
  ASSERT_TRUE(emptied.updated);
  EXPECT_EQ(emptied.meta.etag, "");
  EXPECT_EQ(readMetaFile(cache.path()).etag, "");

  TarnAIModelSyncMeta aged = readMetaFile(cache.path());
  // Only the check time is set back; the empty tag stays in the file, which makes the next sync
  // due while it holds that tag.
  aged.lastCheckedAt = isoSecondsAgo(30000);
  writeMeta(cache.path(), aged);
  registry(url).syncIfNeeded(false);
  // Each of the three syncs asked once, so index 2 is the request made while the empty tag was
  // stored. The size is asserted first because at() throws when the entry is missing.
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests().at(2).headerCount("If-None-Match"), 0u);
}

TEST_F(TarnAIModelRegistryNetwork, CheckIntervalIsTheLargerOfTtlAnd300Seconds) {
  serve(catalogReply(catalogText("2026.6"), "\"new\""));
  struct Case {
    double checkedSecondsAgo;
    std::int64_t ttl;
    bool asks;
  };
  // With a ttl of 60 the interval is max(60, 300) = 300, so 290 seconds is too early and 310 is
  // due. With a ttl of 3600 the interval is 3600, so 3000 is too early and 3601 is due. For -3600
  // the elapsed time is negative and would stay below the interval for over an hour, so a future
  // time needs a rule of its own.
  const Case cases[] = {
      {290, 60, false},    {310, 60, true},     // the floor of 300 seconds, clear of whole-second check times
      {3000, 3600, false}, {3601, 3600, true},  // a longer ttl
      {-3600, 60, true},                        // a check time in the future is due
  };
  for (const auto& c : cases) {
    // Seeded anew for each case, because a sync that asks stores a new catalog, ttl and check
    // time.
    seedCache("2026.5", "\"old\"", c.checkedSecondsAgo, c.ttl);
    // The server's request list grows over all cases, so each one is judged by the difference.
    const auto before = server.requests().size();
    registry(url).syncIfNeeded(false);
    EXPECT_EQ(server.requests().size() - before, c.asks ? 1u : 0u)
        << "checked " << c.checkedSecondsAgo << " s ago, ttl " << c.ttl;
  }
  // A missing or unreadable check time is due too.
  seedCache("2026.5", "\"old\"", 0);
  auto meta = readMetaFile(cache.path());
  meta.lastCheckedAt = "yesterday";
  writeMeta(cache.path(), meta);
  const auto before = server.requests().size();
  registry(url).syncIfNeeded(false);
  EXPECT_EQ(server.requests().size() - before, 1u);
}

TEST_F(TarnAIModelRegistryNetwork, FailedDownloadsKeepTheCacheAndTheCheckTime) {
  struct Case {
    const char* what;
    TestHttpReply reply;
  };
  Json noModels = fx::document({}, "2026.6");
  Json faulty = fx::document({fx::model("m")}, "2026.6");
  // One missing key in one model is enough to refuse the whole catalog.
  faulty["models"][0].erase("aliases");
  // The 404 and 500 replies carry a sound catalog, so the status alone must stop them. The
  // oversized reply starts with blanks, which JSON allows, so its size is its only fault.
  const Case cases[] = {
      {"not JSON", TestHttpReply::json("<html>oops</html>")},
      {"a faulty model", TestHttpReply::json(faulty.dump())},
      {"no models", TestHttpReply::json(noModels.dump())},
      {"404", TestHttpReply::json(catalogText("2026.6"), 404)},
      {"500", TestHttpReply::json(catalogText("2026.6"), 500)},
      {"too large",
       TestHttpReply::json(std::string(TarnAIModelRegistry::maximumCatalogBytes + 1, ' ') + catalogText("2026.6"))},
  };
  for (const auto& c : cases) {
    seedCache("2026.5", "\"abc\"", 30000);
    // Taken as raw text after seeding, so the comparisons below also catch a file that was
    // rewritten with other contents.
    const std::string modelsBefore = modelsFile();
    const std::string metaBefore = testsupport::readText(cache / "sync-meta.json");
    serve(c.reply);
    auto r = registry(url);
    auto result = r.syncIfNeeded(false);
    EXPECT_FALSE(result.updated) << c.what;
    EXPECT_EQ(result.document.catalogVersion, "2026.5") << c.what;
    EXPECT_EQ(modelsFile(), modelsBefore) << c.what;
    EXPECT_EQ(testsupport::readText(cache / "sync-meta.json"), metaBefore) << c.what;
    // Nothing moved on, so the next call asks again.
    const auto before = server.requests().size();
    // The same registry is used, which shows that the check time held in memory did not move
    // either.
    r.syncIfNeeded(false);
    EXPECT_EQ(server.requests().size() - before, 1u) << c.what;
  }
}

TEST_F(TarnAIModelRegistryNetwork, AServerThatDoesNotAnswerIsGivenUpAfterEightSeconds) {
  seedCache("2026.5", "\"abc\"", 30000);
  serve(TestHttpReply{.status = 200, .body = catalogText("2026.6"), .headDelay = 20s});
  const auto started = std::chrono::steady_clock::now();
  auto result = registry(url).syncIfNeeded(false);
  EXPECT_FALSE(result.updated);
  EXPECT_EQ(result.document.catalogVersion, "2026.5");
  // The reply would come after 20 seconds, so staying below 15 proves that the client gave up by
  // itself, with room left for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);  // bounded, not hung
  EXPECT_EQ(readMetaFile(cache.path()).etag, "\"abc\"");
}

TEST_F(TarnAIModelRegistryNetwork, AStopEndsTheRequestAndKeepsTheCache) {
  seedCache("2026.5", "\"abc\"", 30000);
  serve(TestHttpReply{.status = 200, .body = catalogText("2026.6"), .headDelay = 20s});
  std::stop_source stop;
  // Waits until the request has reached the server, so the stop hits a running request and not one
  // yet to start. The thread is declared after the stop source and joins when it is destroyed, so
  // what it refers to outlives it.
  std::jthread stopper([&] {
    server.waitForRequests(1, 5s);
    stop.request_stop();
  });
  auto result = registry(url).syncIfNeeded(false, stop.get_token());
  // A stop is reported like a failed download: no exception, not updated, and the cached catalog
  // stays.
  EXPECT_FALSE(result.updated);
  EXPECT_EQ(modelsFile(), catalogText("2026.5"));
}

TEST_F(TarnAIModelRegistryNetwork, TheMetaIsStoredOnlyOverTheCatalogItDescribes) {
  // "models.json" cannot be replaced (a folder stands in its place): the new
  // catalog becomes current in memory, but no record of it reaches the disk,
  // not even after a 304.
  fs::create_directories(cache / "models.json");
  serve(catalogReply(catalogText("2026.6"), "\"new\""));
  auto r = registry(url);
  auto result = r.syncIfNeeded(true);
  // The flag tells that a new catalog is in use, not that it was stored.
  EXPECT_TRUE(result.updated);
  EXPECT_EQ(r.loadCurrent().document.catalogVersion, "2026.6");
  // A meta left here would hand the new tag to a later process that has no such catalog on disk.
  EXPECT_FALSE(fs::exists(cache / "sync-meta.json"));

  serve(TestHttpReply{.status = 304});
  // The server answers 304 whatever is sent. The sync is forced because the download just now may
  // have moved the check time.
  auto afterNotModified = r.syncIfNeeded(true);
  EXPECT_FALSE(afterNotModified.updated);
  EXPECT_FALSE(fs::exists(cache / "sync-meta.json"));

  // Once the catalog can be written again, both files follow.
  fs::remove(cache / "models.json");
  serve(catalogReply(catalogText("2026.7"), "\"newer\""));
  // The same registry recovers without a restart; the earlier write failure does not stop later
  // ones.
  EXPECT_TRUE(r.syncIfNeeded(true).updated);
  EXPECT_EQ(modelsFile(), catalogText("2026.7"));
  EXPECT_EQ(readMetaFile(cache.path()).etag, "\"newer\"");
}

TEST_F(TarnAIModelRegistryNetwork, A304AfterTheFallbackKeepsItsOrigin) {
  serve(TestHttpReply{.status = 304});
  auto r = registry(url);
  const auto before = r.loadCurrent();
  // The bundled catalog comes without a check time, so this unforced sync is due.
  auto result = r.syncIfNeeded(false);
  EXPECT_FALSE(result.updated);
  EXPECT_EQ(result.document, before.document);
  // Nothing was downloaded, so the origin stays bundled and there is no sync time; the check alone
  // is recorded.
  EXPECT_EQ(result.meta.origin, TarnAICatalogOrigin::bundled);
  EXPECT_EQ(result.meta.sourceUrl, url);
  EXPECT_TRUE(result.meta.lastCheckedAt.has_value());
  EXPECT_FALSE(result.meta.lastSyncedAt.has_value());
  // Unlike in the test above, the meta is stored although there is no models.json, and it names
  // the bundled catalog as its origin.
  EXPECT_EQ(readMetaFile(cache.path()), result.meta);
  EXPECT_FALSE(fs::exists(cache / "models.json"));
}

}  // namespace
