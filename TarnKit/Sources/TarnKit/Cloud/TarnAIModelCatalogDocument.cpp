/*
 * Answers lookups and filters over the catalog's providers and models and converts the whole
 * document to and from JSON. decode parses bytes and hands the result to fromJSON, which yields a
 * document only when every key has been read. The lookups scan the lists in order and return
 * copies, so a result stays valid when the document is later changed or replaced.
 */
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace tarnkit {
namespace {

bool isActive(const std::optional<std::string>& filter) { return filter && !filter->empty(); }

// The active conditions must all hold. A false flag sets no condition; it does not ask for models
// that lack the ability. A filter left at its defaults passes every model.
bool passes(const TarnAIModelSpec& model, const TarnAIModelFilter& filter) {
  using platform::text::equalsIgnoringCase;
  if (isActive(filter.providerId) && !equalsIgnoringCase(model.providerId, *filter.providerId)) return false;
  if (isActive(filter.deployment) && !equalsIgnoringCase(model.deployment, *filter.deployment)) return false;
  if (isActive(filter.recommendedFor) && std::find(model.recommendedFor.begin(), model.recommendedFor.end(),
                                                   *filter.recommendedFor) == model.recommendedFor.end())
    return false;
  if (filter.requiringToolCalling && !model.capabilities.toolCalling) return false;
  if (filter.requiringVision && !model.capabilities.vision) return false;
  return true;
}

// The key must already be lower-cased, as only the model's side is converted here.
bool answersTo(const TarnAIModelSpec& model, const std::string& key) {
  using platform::text::lowercased;
  if (lowercased(model.id) == key || lowercased(model.apiModelId) == key) return true;
  return std::any_of(model.aliases.begin(), model.aliases.end(),
                     [&](const std::string& alias) { return lowercased(alias) == key; });
}

}  // namespace

std::optional<TarnAIProviderSpec> TarnAIModelCatalogDocument::provider(std::string_view id) const {
  for (const auto& provider : providers) {
    if (platform::text::equalsIgnoringCase(provider.id, id)) return provider;
  }
  return std::nullopt;
}

std::optional<TarnAIModelSpec> TarnAIModelCatalogDocument::model(std::string_view idOrAlias) const {
  // " Fast-1 " becomes "fast-1" once, before the scan. The check for an empty key keeps a model
  // with an empty alias or API id from answering to a blank name.
  const std::string key = platform::text::lowercased(platform::text::trimmed(idOrAlias));
  if (key.empty()) return std::nullopt;
  for (const auto& model : models) {
    if (answersTo(model, key)) return model;
  }
  return std::nullopt;
}

std::vector<TarnAIModelSpec> TarnAIModelCatalogDocument::filteredModels(const TarnAIModelFilter& filter) const {
  std::vector<TarnAIModelSpec> out;
  std::copy_if(models.begin(), models.end(), std::back_inserter(out),
               [&](const TarnAIModelSpec& model) { return passes(model, filter); });
  return out;
}

TarnAIModelCatalogDocument TarnAIModelCatalogDocument::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Braced initializers run in the order written, so of several faulty keys the first in this
  // order is the one that throws.
  return TarnAIModelCatalogDocument{
      .schemaVersion = r.required<std::int64_t>("schemaVersion"),
      .catalogVersion = r.required<std::string>("catalogVersion"),
      .updatedAt = r.required<std::string>("updatedAt"),
      .ttlSeconds = r.required<std::int64_t>("ttlSeconds"),
      .source = r.required<std::string>("source"),
      .providers = r.required<std::vector<TarnAIProviderSpec>>("providers"),
      .models = r.required<std::vector<TarnAIModelSpec>>("models"),
  };
}

TarnAIModelCatalogDocument TarnAIModelCatalogDocument::decode(std::string_view bytes) {
  return fromJSON(platform::parseJson(bytes));
}

platform::Json TarnAIModelCatalogDocument::toJSON() const {
  // The keys must stay the same as in fromJSON, which requires each of them, or a written document
  // can no longer be read.
  return platform::Json{{"schemaVersion", schemaVersion},
                        {"catalogVersion", catalogVersion},
                        {"updatedAt", updatedAt},
                        {"ttlSeconds", ttlSeconds},
                        {"source", source},
                        {"providers", platform::encodeJson(providers)},
                        {"models", platform::encodeJson(models)}};
}

}  // namespace tarnkit
