/*
 * Converts the AI-models answer to and from JSON under the same three snake_case keys, so a key
 * renamed in fromJSON must be renamed in toJSON too, or a written answer can no longer be read
 * back.
 */
#include "TarnKit/Cloud/TarnGatewayAIModelsResponse.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnGatewayAIModelsResponse TarnGatewayAIModelsResponse::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnGatewayAIModelsResponse{
      .creditUnitMicros = r.required<std::int64_t>("credit_unit_micros"),
      .providers = r.required<std::vector<TarnGatewayAIProvider>>("providers"),
      .aliases = r.required<std::vector<std::string>>("aliases"),
  };
}

platform::Json TarnGatewayAIModelsResponse::toJSON() const {
  return platform::Json{
      {"credit_unit_micros", creditUnitMicros}, {"providers", platform::encodeJson(providers)}, {"aliases", aliases}};
}

}  // namespace tarnkit
