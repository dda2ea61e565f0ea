// Which back end, endpoint and model an AI request goes to. The workflow
// settings keep one as their `aiConfig`; the engine hands it to the AI client for
// every AI step; the settings card resets it to a provider's defaults.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAIProvider.hpp"

#include <optional>
#include <string>

namespace tarnkit {

struct TarnAIConfig {
  TarnAIProvider provider = TarnAIProvider::ollamaLocal;
  std::string endpointURL;  // the full chat endpoint; checked only when a request is built
  std::string model;

  // A fresh Ollama configuration with its defaults.
  TarnAIConfig() : TarnAIConfig(TarnAIProvider::ollamaLocal) {}
  // An absent endpoint or model becomes the provider's default; a given one, even
  // an empty one, is kept exactly.
  explicit TarnAIConfig(TarnAIProvider provider, std::optional<std::string> endpointURL = std::nullopt,
                        std::optional<std::string> model = std::nullopt);

  // {"endpointURL": …, "model": …, "provider": <raw value>}; all three are
  // required on reading, and an unknown provider rejects the record.
  platform::Json toJSON() const;
  static TarnAIConfig fromJSON(const platform::Json& json);

  friend bool operator==(const TarnAIConfig&, const TarnAIConfig&) = default;
};

}  // namespace tarnkit
