// The catalog document, its sync record and the discovered local models held
// together, for callers that pass the three on as one value.
#pragma once

#include "TarnKit/Cloud/TarnAIDiscoveredLocalModel.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/Cloud/TarnAIModelSyncMeta.hpp"

#include <vector>

namespace tarnkit {

struct TarnAIModelCatalogSnapshot {
  TarnAIModelCatalogDocument document;
  TarnAIModelSyncMeta meta;
  std::vector<TarnAIDiscoveredLocalModel> discoveredLocalModels;

  friend bool operator==(const TarnAIModelCatalogSnapshot&, const TarnAIModelCatalogSnapshot&) = default;
};

}  // namespace tarnkit
