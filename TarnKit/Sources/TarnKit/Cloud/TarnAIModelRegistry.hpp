// The process's AI model catalog: the last catalog downloaded from the maker's
// catalog endpoint, kept in a cache folder ("models.json" exactly as received and
// "sync-meta.json" beside it), the kit's bundled fallback catalog, the decision
// when to ask the endpoint again (a check interval of at least 300 seconds and an
// entity tag), and the listing of models installed on local model servers.
//
// The catalog store is its caller. No operation fails: a missing or damaged file,
// a network or decoding failure leaves the current or the fallback catalog in
// place. Operations block their thread and may be called from any thread; they
// run one at a time except while a request is in flight (the lock is released
// for the network), so the last sync to finish decides the memory copy and files.
#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Cloud/TarnAIDiscoveredLocalModel.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/Cloud/TarnAIModelSyncMeta.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The maker's catalog endpoint, a setting of the build: pass another value as a
// compile definition to point a build at another catalog.
#ifndef TARNKIT_DEFAULT_AI_MODELS_URL
#define TARNKIT_DEFAULT_AI_MODELS_URL "https://tarnhouse.com/api/v1/ai/models.json"
#endif

namespace tarnkit {

struct TarnAIModelRegistryOptions {
  // The folder of the two cache files; "Tarnhouse/AI" under Application Support
  // when absent. Nothing is created until the first write.
  std::optional<std::filesystem::path> cacheDirectory{};
  // A catalog address preferred over the environment and the defaults.
  std::optional<std::string> remoteURLOverride{};
  // Carries every request; the shared client when absent.
  std::shared_ptr<const platform::HttpClient> session{};
};

class TarnAIModelRegistry {
 public:
  static constexpr std::string_view defaultCatalogURL = TARNKIT_DEFAULT_AI_MODELS_URL;
  static constexpr std::string_view catalogURLDefaultsKey = "com.tarnhouse.aiModelsURL";
  static constexpr std::string_view catalogURLEnvironmentVariable = "TARNHOUSE_AI_MODELS_URL";
  static constexpr std::string_view userAgent = "TarnKit-AICatalog/1.0";
  static constexpr std::chrono::milliseconds catalogTimeout{8000};
  static constexpr std::chrono::milliseconds localServerTimeout{1400};
  static constexpr std::int64_t minimumCheckIntervalSeconds = 300;
  // A catalog reply larger than this is refused; real catalogs are far smaller.
  static constexpr std::size_t maximumCatalogBytes = 8 * 1024 * 1024;  // a reply, the cache, the bundled one
  static constexpr std::size_t maximumSyncMetaBytes = 64 * 1024;

  struct Current {
    TarnAIModelCatalogDocument document;
    TarnAIModelSyncMeta meta;
  };
  struct SyncResult {
    TarnAIModelCatalogDocument document;
    TarnAIModelSyncMeta meta;
    bool updated = false;  // a new catalog was accepted
  };

  explicit TarnAIModelRegistry(TarnAIModelRegistryOptions options = {});

  // The process-wide registry: default folder, no override, the shared client.
  static std::shared_ptr<TarnAIModelRegistry> shared();

  // The first of: the override, TARNHOUSE_AI_MODELS_URL, the user default under
  // catalogURLDefaultsKey, each trimmed and skipped when blank; else
  // defaultCatalogURL. No syntax check here.
  static std::string resolvedCatalogURL(std::optional<std::string_view> override = std::nullopt);

  // The kit's bundled catalog "ai-models-default.json", or an empty catalog
  // (version "fallback", 21600 s, no models) when it is missing or unreadable.
  static TarnAIModelCatalogDocument loadBundledFallback();

  const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
  std::filesystem::path modelsFileURL() const { return cacheDirectory_ / "models.json"; }
  std::filesystem::path metaFileURL() const { return cacheDirectory_ / "sync-meta.json"; }

  // The current catalog and its sync record. The first call reads the cache (a
  // usable "models.json" has at least one model) or falls back to the bundled
  // catalog; later calls return the memory copy.
  Current loadCurrent();

  // Asks the endpoint for a newer catalog when forced or when the last check is
  // at least max(ttlSeconds, 300) seconds old (or in the future, or unknown).
  // A 304 moves only the check time on; an accepted 2xx reply is stored as
  // received. A stop through `stop` ends the request like any failure.
  SyncResult syncIfNeeded(bool force, std::stop_token stop = {});

  // The models installed on an Ollama server ("/api/tags") and an LM Studio server
  // ("/models"), asked one after the other with a 1.4-second limit each, tied to
  // catalog entries; a server that is down or answers badly contributes nothing.
  std::vector<TarnAIDiscoveredLocalModel> discoverLocalModels(std::string_view ollamaBaseURL,
                                                              std::string_view lmStudioBaseURL,
                                                              std::stop_token stop = {});

 private:
  Current loadCurrentLocked() REQUIRES(mutex_);
  // Writes `bytes` to `target` atomically, making the folder; false on failure.
  bool persistAtomic(std::string_view bytes, const std::filesystem::path& target) const REQUIRES(mutex_);
  bool persistMeta(const TarnAIModelSyncMeta& meta) const REQUIRES(mutex_);
  const platform::HttpClient& client() const;
  // The whole reply, or nothing on a transport failure or a body over `limit`.
  std::optional<platform::HttpResponse> fetch(const platform::HttpRequest& request, std::size_t limit,
                                              std::stop_token stop) const;

  std::filesystem::path cacheDirectory_;
  std::optional<std::string> remoteURLOverride_;
  std::shared_ptr<const platform::HttpClient> session_;

  // Guards everything below and the cache files.
  mutable platform::Mutex mutex_;
  std::optional<TarnAIModelCatalogDocument> inMemoryDocument_ GUARDED_BY(mutex_);
  std::optional<TarnAIModelSyncMeta> inMemoryMeta_ GUARDED_BY(mutex_);
  // The memory copy is newer than "models.json" because its write failed: the
  // meta must not be stored over the old catalog until a catalog write succeeds.
  bool cacheBehindMemory_ GUARDED_BY(mutex_) = false;
};

}  // namespace tarnkit
