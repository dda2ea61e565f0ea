/*
 * Holds the catalog, its sync record and the local models found, and refreshes them on a worker
 * thread. The worker reads the current catalog, syncs it and, if asked, looks for local models,
 * posting each result to the main queue, where the observed fields are changed. isSyncing_ stays
 * true from the start of a refresh until its last posted step, so one refresh runs at a time;
 * refresh reads and sets it directly and so belongs on the main queue too.
 */
#include "TarnKit/Cloud/TarnAIModelCatalogStore.hpp"

#include "Platform/Runtime/MainQueue.hpp"

namespace tarnkit {
namespace {

// Goes with the bundled document the constructor loads: no etag and no times, since nothing has
// been synced yet.
TarnAIModelSyncMeta initialMeta() {
  return TarnAIModelSyncMeta{.etag = std::nullopt,
                             .lastSyncedAt = std::nullopt,
                             .lastCheckedAt = std::nullopt,
                             .sourceUrl = std::string(TarnAIModelRegistry::defaultCatalogURL),
                             .catalogVersion = std::nullopt,
                             .origin = TarnAICatalogOrigin::bundled};
}

}  // namespace

TarnAIModelCatalogStore::TarnAIModelCatalogStore(std::shared_ptr<TarnAIModelRegistry> registry)
    : document_(objectWillChange_, TarnAIModelRegistry::loadBundledFallback()),
      meta_(objectWillChange_, initialMeta()),
      discoveredLocalModels_(objectWillChange_, {}),
      isSyncing_(objectWillChange_, false),
      registry_(std::move(registry)),
      self_(std::make_shared<TarnAIModelCatalogStore*>(this)) {}

TarnAIModelCatalogStore::~TarnAIModelCatalogStore() {
  self_.reset();  // work already posted finds the store gone
  // The stop is requested before the join, which waits for whatever registry call is in progress
  // to return.
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

TarnAIModelCatalogStore& TarnAIModelCatalogStore::shared() {
  static TarnAIModelCatalogStore store(TarnAIModelRegistry::shared());
  return store;
}

void TarnAIModelCatalogStore::publish(const std::weak_ptr<TarnAIModelCatalogStore*>& store,
                                      std::function<void(TarnAIModelCatalogStore&)> apply) {
  platform::MainQueue::post([store, apply = std::move(apply)] {
    // The lock keeps only the cell with the pointer alive, not the store itself, so the store must
    // not be destroyed while such a step is running.
    if (auto self = store.lock()) apply(**self);
  });
}

void TarnAIModelCatalogStore::refresh(RefreshOptions options) {
  auto completion = std::move(options.completion);
  // A call during a refresh starts nothing and its options are dropped; its completion is still
  // posted and may run before that refresh ends.
  if (isSyncing_) {
    if (completion) platform::MainQueue::post(std::move(completion));
    return;
  }
  isSyncing_ = true;
  // The previous worker has published its last step, so this join is short.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([weak = std::weak_ptr(self_), registry = registry_, force = options.force,
                          discoverLocal = options.discoverLocal,
                          completion = std::move(completion)](std::stop_token stop) mutable {
    auto current = registry->loadCurrent();
    publish(weak, [current](TarnAIModelCatalogStore& store) {
      store.document_ = current.document;
      store.meta_ = current.meta;
    });
    auto synced = registry->syncIfNeeded(force, stop);
    publish(weak, [synced](TarnAIModelCatalogStore& store) {
      store.document_ = synced.document;
      store.meta_ = synced.meta;
    });
    if (discoverLocal) {
      auto found = registry->discoverLocalModels(ollamaBaseURL, lmStudioBaseURL, stop);
      publish(weak,
              [found = std::move(found)](TarnAIModelCatalogStore& store) { store.discoveredLocalModels_ = found; });
    }
    // Posted last, so isSyncing_ falls only after the results are in place. If the store is gone
    // by then, the completion does not run.
    publish(weak, [completion = std::move(completion)](TarnAIModelCatalogStore& store) mutable {
      store.isSyncing_ = false;
      // After the observers have heard of every change of this refresh.
      if (completion) platform::MainQueue::post(std::move(completion));
    });
  });
}

}  // namespace tarnkit
