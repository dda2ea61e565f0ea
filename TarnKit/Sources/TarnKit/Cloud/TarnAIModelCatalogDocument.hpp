// The AI model catalog: a versioned list of providers and models, read from the
// remote catalog, its cache "models.json" or the kit's fallback resource, and the
// questions the rest of the kit asks of it. Lookups take the first match in
// catalog order; nothing ties a model to an existing provider or keeps ids unique.
// A value: copies are independent and may be used on any thread.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAIModelSpec.hpp"
#include "TarnKit/Cloud/TarnAIProviderSpec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// The filters of TarnAIModelCatalogDocument::filteredModels; an absent or empty text and a
// false flag switch a filter off. No text is trimmed.
struct TarnAIModelFilter {
  std::optional<std::string> providerId{};      // case-insensitive equality
  std::optional<std::string> deployment{};      // case-insensitive equality
  std::optional<std::string> recommendedFor{};  // one tag equal to it exactly
  bool requiringToolCalling = false;
  bool requiringVision = false;
};

struct TarnAIModelCatalogDocument {
  std::int64_t schemaVersion = 0;
  std::string catalogVersion;
  std::string updatedAt;
  std::int64_t ttlSeconds = 0;
  std::string source;
  std::vector<TarnAIProviderSpec> providers;
  std::vector<TarnAIModelSpec> models;

  // The first provider whose id equals `id` ignoring case; `id` is not trimmed.
  std::optional<TarnAIProviderSpec> provider(std::string_view id) const;

  // The first model whose id, API model id or one of whose aliases, lower-cased,
  // equals `idOrAlias` trimmed of white space and lower-cased; an empty key
  // matches nothing.
  std::optional<TarnAIModelSpec> model(std::string_view idOrAlias) const;

  // Every model that passes the active filters, in catalog order, duplicates
  // kept. (Named apart from the `models` field it filters.)
  std::vector<TarnAIModelSpec> filteredModels(const TarnAIModelFilter& filter) const;

  // Strict: every key required, exactly as written; one faulty provider or
  // model anywhere rejects the whole document with platform::JsonDecodeError.
  static TarnAIModelCatalogDocument fromJSON(const platform::Json& json);
  // The same from the bytes of a file or reply (malformed JSON throws too).
  static TarnAIModelCatalogDocument decode(std::string_view bytes);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAIModelCatalogDocument&, const TarnAIModelCatalogDocument&) = default;
};

}  // namespace tarnkit
