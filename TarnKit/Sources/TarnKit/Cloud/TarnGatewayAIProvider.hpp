// An AI provider the credits gateway offers, with its price factor and models,
// as the AI-models call lists it for the provider list of the settings.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <string>
#include <vector>

namespace tarnkit {

struct TarnGatewayAIProvider {
  std::string id;
  std::string name;
  std::string description;
  std::string status;
  double priceMultiplier = 0;
  double holdUSD = 0;  // held for one request
  std::vector<std::string> models;

  // Every key is required.
  static TarnGatewayAIProvider fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnGatewayAIProvider&, const TarnGatewayAIProvider&) = default;
};

}  // namespace tarnkit
