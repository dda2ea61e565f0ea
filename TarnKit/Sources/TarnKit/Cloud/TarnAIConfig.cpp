/*
 * Builds an AI configuration and converts it to and from its JSON form. Reading goes through the
 * constructor with all three values present, so a stored empty endpoint or model stays empty and
 * is not replaced by a default.
 */
#include "TarnKit/Cloud/TarnAIConfig.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

// Inside the initializers the names mean the parameters, not the fields, so the defaults follow
// the provider passed in.
TarnAIConfig::TarnAIConfig(TarnAIProvider provider, std::optional<std::string> endpointURL,
                           std::optional<std::string> model)
    : provider(provider),
      endpointURL(endpointURL ? std::move(*endpointURL) : defaultEndpoint(provider)),
      model(model ? std::move(*model) : defaultModel(provider)) {}

platform::Json TarnAIConfig::toJSON() const {
  platform::Json json = platform::Json::object();
  json["provider"] = platform::encodeJson(provider);
  json["endpointURL"] = endpointURL;
  json["model"] = model;
  return json;
}

TarnAIConfig TarnAIConfig::fromJSON(const platform::Json& json) {
  platform::JsonReader reader(json);
  auto provider = reader.required<TarnAIProvider>("provider");
  auto endpointURL = reader.required<std::string>("endpointURL");
  auto model = reader.required<std::string>("model");
  return TarnAIConfig(provider, std::move(endpointURL), std::move(model));
}

}  // namespace tarnkit
