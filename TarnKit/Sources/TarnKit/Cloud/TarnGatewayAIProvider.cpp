/*
 * Converts one provider entry to and from JSON. Both directions spell out the same seven keys by
 * hand, so a new field needs a line in each.
 */
#include "TarnKit/Cloud/TarnGatewayAIProvider.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnGatewayAIProvider TarnGatewayAIProvider::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnGatewayAIProvider{
      .id = r.required<std::string>("id"),
      .name = r.required<std::string>("name"),
      .description = r.required<std::string>("description"),
      .status = r.required<std::string>("status"),
      .priceMultiplier = r.required<double>("price_multiplier"),
      .holdUSD = r.required<double>("hold_usd"),
      .models = r.required<std::vector<std::string>>("models"),
  };
}

// Writes fields at their defaults as well, such as a priceMultiplier of 0, because fromJSON
// requires every key and would not accept an entry that left one out.
platform::Json TarnGatewayAIProvider::toJSON() const {
  return platform::Json{{"id", id},
                        {"name", name},
                        {"description", description},
                        {"status", status},
                        {"price_multiplier", priceMultiplier},
                        {"hold_usd", holdUSD},
                        {"models", models}};
}

}  // namespace tarnkit
