// Merges the three models the credits gateway manages, the catalog's models and
// the models found on local model servers into the AI settings card's one list:
// each model once, sorted by band (managed, installed without catalog entry,
// installed catalog models, cloud, local not installed) and, within a priority,
// by name in the language's collation. A pure function of its inputs and the
// machine's memory; the card calls it on every redraw. Any thread.
#pragma once

#include "TarnKit/Cloud/TarnAIDiscoveredLocalModel.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <vector>

namespace tarnkit {

struct TarnUnifiedCatalogBuilder {
  static std::vector<TarnUnifiedModelRowItem> buildRows(const TarnAIModelCatalogDocument& document,
                                                        const std::vector<TarnAIDiscoveredLocalModel>& discoveredLocal,
                                                        TarnLanguage language);
  // The same for a machine with `hostRamGB` GB (2^30 bytes) of memory.
  static std::vector<TarnUnifiedModelRowItem> buildRows(const TarnAIModelCatalogDocument& document,
                                                        const std::vector<TarnAIDiscoveredLocalModel>& discoveredLocal,
                                                        TarnLanguage language, double hostRamGB);

  // This machine's physical memory in GB of 2^30 bytes.
  static double physicalMemoryGB();
};

}  // namespace tarnkit
