/*
 * Reads and writes one provider record of the catalog and tells whether that provider runs
 * locally. fromJSON and toJSON use the same 19 keys, spelled like the fields, so a field added to
 * the struct needs a line in both.
 */
#include "TarnKit/Cloud/TarnAIProviderSpec.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {

// Compares a lower-cased copy, so the stored text keeps its spelling for toJSON and for equality.
// "Local" and "LOCAL" both count as local, while " local" with a leading space does not.
bool TarnAIProviderSpec::isLocal() const { return platform::text::lowercased(deployment) == "local"; }

TarnAIProviderSpec TarnAIProviderSpec::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Designated initialisers must follow the order of the struct's fields and are evaluated in that
  // order, so id is read first and description last. A further required key here would make
  // catalog documents without it unreadable.
  return TarnAIProviderSpec{
      .id = r.required<std::string>("id"),
      .name = r.required<std::string>("name"),
      .shortName = r.required<std::string>("shortName"),
      .deployment = r.required<std::string>("deployment"),
      .apiFormat = r.required<std::string>("apiFormat"),
      .defaultBaseUrl = r.required<std::string>("defaultBaseUrl"),
      .chatPath = r.required<std::string>("chatPath"),
      .modelsPath = r.required<std::string>("modelsPath"),
      .authType = r.required<std::string>("authType"),
      .authHeader = r.required<std::string>("authHeader"),
      .requiresApiKey = r.required<bool>("requiresApiKey"),
      .apiKeyPrefix = r.required<std::string>("apiKeyPrefix"),
      .website = r.required<std::string>("website"),
      .apiKeyUrl = r.required<std::string>("apiKeyUrl"),
      .docsUrl = r.required<std::string>("docsUrl"),
      .status = r.required<std::string>("status"),
      .accentColor = r.required<std::string>("accentColor"),
      .sortOrder = r.required<std::int64_t>("sortOrder"),
      .description = r.required<TarnAILocalizedText>("description"),
  };
}

// Empty strings, zero and false are written too: fromJSON requires each key, so a record that left
// out its default values could not be read back.
platform::Json TarnAIProviderSpec::toJSON() const {
  return platform::Json{{"id", id},
                        {"name", name},
                        {"shortName", shortName},
                        {"deployment", deployment},
                        {"apiFormat", apiFormat},
                        {"defaultBaseUrl", defaultBaseUrl},
                        {"chatPath", chatPath},
                        {"modelsPath", modelsPath},
                        {"authType", authType},
                        {"authHeader", authHeader},
                        {"requiresApiKey", requiresApiKey},
                        {"apiKeyPrefix", apiKeyPrefix},
                        {"website", website},
                        {"apiKeyUrl", apiKeyUrl},
                        {"docsUrl", docsUrl},
                        {"status", status},
                        {"accentColor", accentColor},
                        {"sortOrder", sortOrder},
                        {"description", description.toJSON()}};
}

}  // namespace tarnkit
