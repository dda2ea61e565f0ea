// The observable face of the AI model catalog for the settings views: the catalog
// shown, its sync record, the models found on the local model servers and whether
// a refresh runs. A refresh loads, syncs and (when asked) discovers through the
// model registry on a worker thread and publishes each result on the main queue.
//
// The store lives on the main thread: create it, read it, refresh it and destroy
// it there. Destroying it stops a running refresh and waits for its worker.
#pragma once

#include "Platform/Runtime/Published.hpp"
#include "TarnKit/Cloud/TarnAIDiscoveredLocalModel.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"
#include "TarnKit/Cloud/TarnAIModelSyncMeta.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnkit {

// What one TarnAIModelCatalogStore::refresh does.
struct TarnAIModelCatalogRefreshOptions {
  bool force = false;          // sync even when the last check is recent
  bool discoverLocal = false;  // then ask the default local servers for their models
  // Runs on the main queue once the call is done and its changes were announced
  // (at once for a call that did nothing).
  std::function<void()> completion{};
};

class TarnAIModelCatalogStore {
 public:
  static constexpr std::string_view ollamaBaseURL = "http://127.0.0.1:11434";
  static constexpr std::string_view lmStudioBaseURL = "http://127.0.0.1:1234/v1";

  // Shows the bundled fallback catalog at once, even when a cache exists.
  explicit TarnAIModelCatalogStore(std::shared_ptr<TarnAIModelRegistry> registry);
  ~TarnAIModelCatalogStore();
  TarnAIModelCatalogStore(const TarnAIModelCatalogStore&) = delete;
  TarnAIModelCatalogStore& operator=(const TarnAIModelCatalogStore&) = delete;

  // The process-wide store over TarnAIModelRegistry::shared(), made on first use.
  static TarnAIModelCatalogStore& shared();

  using RefreshOptions = TarnAIModelCatalogRefreshOptions;
  // Publishes the registry's current catalog, then the result of a sync, then
  // (with `discoverLocal`) the models of the default local servers; `isSyncing` is
  // true throughout. A call while a refresh runs does nothing.
  void refresh(RefreshOptions options = {});

  const TarnAIModelCatalogDocument& document() const { return document_.get(); }
  const TarnAIModelSyncMeta& meta() const { return meta_.get(); }
  const std::vector<TarnAIDiscoveredLocalModel>& discoveredLocalModels() const { return discoveredLocalModels_.get(); }
  bool isSyncing() const { return isSyncing_.get(); }
  const std::shared_ptr<TarnAIModelRegistry>& registry() const { return registry_; }

  // Observers are called on the main queue after every assignment to a published
  // value (the four above).
  [[nodiscard]] platform::ChangePublisher::Subscription subscribe(std::function<void()> observer) {
    return objectWillChange_.subscribe(std::move(observer));
  }

 private:
  // Runs `apply` on the main queue if the store still exists then.
  static void publish(const std::weak_ptr<TarnAIModelCatalogStore*>& store,
                      std::function<void(TarnAIModelCatalogStore&)> apply);

  platform::ChangePublisher objectWillChange_;
  platform::Published<TarnAIModelCatalogDocument> document_;
  platform::Published<TarnAIModelSyncMeta> meta_;
  platform::Published<std::vector<TarnAIDiscoveredLocalModel>> discoveredLocalModels_;
  platform::Published<bool> isSyncing_;
  std::shared_ptr<TarnAIModelRegistry> registry_;

  // Posted work holds this weakly; it expires when the store goes.
  std::shared_ptr<TarnAIModelCatalogStore*> self_;
  std::jthread worker_;
};

}  // namespace tarnkit
