// Catalog models, providers and discovered local models for the AI settings tests.
#pragma once

#include "TarnKit/Cloud/TarnAIDiscoveredLocalModel.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"

#include <optional>
#include <string>

namespace aisettingsfixtures {

using tarnkit::TarnAIModelSpec;

// Family, vendor, tag and summaries are derived from the arguments, so models with different names
// carry different text: the API id "gpt-5" gives the family "family-gpt-5" and the tag
// "tag-gpt-5". The id is taken as given and is not checked against the provider and API ids.
inline TarnAIModelSpec cloudModel(const std::string& id, const std::string& providerId, const std::string& apiModelId,
                                  const std::string& displayName, std::int64_t sortOrder = 0) {
  TarnAIModelSpec model;
  model.id = id;
  model.providerId = providerId;
  model.apiModelId = apiModelId;
  model.displayName = displayName;
  model.family = "family-" + apiModelId;
  model.vendor = "Vendor " + providerId;
  model.deployment = "cloud";
  model.contextWindow = 64000;
  model.sortOrder = sortOrder;
  model.tags = {"tag-" + apiModelId};
  model.summary = {.tr = "Özet " + displayName, .en = "Summary " + displayName};
  return model;
}

// Starts from a cloud model, whose sort order stays 0, and turns it into a local one. The memory
// need is 8 unless the caller passes another figure, or nullopt for none.
inline TarnAIModelSpec localModel(const std::string& id, const std::string& providerId, const std::string& apiModelId,
                                  const std::string& displayName, std::optional<std::string> ollamaTag = std::nullopt,
                                  std::optional<double> minRamGb = 8) {
  TarnAIModelSpec model = cloudModel(id, providerId, apiModelId, displayName);
  model.deployment = "local";
  model.localSpecs = tarnkit::TarnAILocalModelSpecs{.minRamGb = minRamGb, .ollamaTag = std::move(ollamaTag)};
  return model;
}

// The id joins provider and API id in the form the catalog ids use: "lmstudio" and "phi-4" give
// "lmstudio/phi-4".
inline tarnkit::TarnAIDiscoveredLocalModel discovered(const std::string& providerId, const std::string& apiModelId,
                                                      std::optional<std::int64_t> sizeBytes = std::nullopt,
                                                      std::optional<TarnAIModelSpec> match = std::nullopt) {
  return {.id = providerId + "/" + apiModelId,
          .providerId = providerId,
          .apiModelId = apiModelId,
          .displayName = apiModelId,
          .sizeBytes = sizeBytes,
          .catalogMatch = std::move(match)};
}

// Base URL and chat path are stored apart and unchanged, so a test can pass trailing slashes and
// see how the code under test joins them.
inline tarnkit::TarnAIProviderSpec provider(const std::string& id, const std::string& apiFormat,
                                            const std::string& baseURL, const std::string& chatPath) {
  tarnkit::TarnAIProviderSpec spec;
  spec.id = id;
  spec.apiFormat = apiFormat;
  spec.defaultBaseUrl = baseURL;
  spec.chatPath = chatPath;
  return spec;
}

}  // namespace aisettingsfixtures
