// A model found installed on a local model server (Ollama or LM Studio), tied to
// the catalog entry that describes it when there is one. Made by the registry's
// local discovery and shown by the settings views next to the catalog's models;
// never stored.
#pragma once

#include "TarnKit/Cloud/TarnAIModelSpec.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnkit {

struct TarnAIDiscoveredLocalModel {
  std::string id;          // "ollama/<name>" or "lmstudio/<id>"
  std::string providerId;  // "ollama" or "lmstudio"
  std::string apiModelId;  // the name the server takes in requests
  std::string displayName;
  std::optional<std::int64_t> sizeBytes{};
  std::optional<TarnAIModelSpec> catalogMatch{};

  friend bool operator==(const TarnAIDiscoveredLocalModel&, const TarnAIDiscoveredLocalModel&) = default;
};

}  // namespace tarnkit
