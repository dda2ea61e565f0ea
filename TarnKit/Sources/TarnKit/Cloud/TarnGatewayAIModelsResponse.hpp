// The gateway's answer to the AI-models call: the credit unit, the providers it
// offers and the model aliases it understands.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnGatewayAIProvider.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnGatewayAIModelsResponse {
  std::int64_t creditUnitMicros = 0;
  std::vector<TarnGatewayAIProvider> providers;
  std::vector<std::string> aliases;

  // Every key is required, with no defaults.
  static TarnGatewayAIModelsResponse fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnGatewayAIModelsResponse&, const TarnGatewayAIModelsResponse&) = default;
};

}  // namespace tarnkit
