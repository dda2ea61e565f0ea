// One AI provider of the model catalog: how its API is reached and authenticated,
// where the user gets a key, and how the settings views show it. Read only from
// the catalog document's JSON; the settings views look providers up by id.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAILocalizedText.hpp"

#include <cstdint>
#include <string>

namespace tarnkit {

struct TarnAIProviderSpec {
  std::string id;
  std::string name;
  std::string shortName;
  std::string deployment;  // "local" in any letter case: runs on the user's machine
  std::string apiFormat;
  std::string defaultBaseUrl;
  std::string chatPath;
  std::string modelsPath;
  std::string authType;
  std::string authHeader;
  bool requiresApiKey = false;
  std::string apiKeyPrefix;
  std::string website;
  std::string apiKeyUrl;
  std::string docsUrl;
  std::string status;
  std::string accentColor;
  std::int64_t sortOrder = 0;
  TarnAILocalizedText description;

  // `deployment` lower-cased equals "local" (no trimming).
  bool isLocal() const;

  // All 19 keys required; the first fault rejects the record.
  static TarnAIProviderSpec fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAIProviderSpec&, const TarnAIProviderSpec&) = default;
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnAIProviderSpec> : platform::JsonFormHash<tarnkit::TarnAIProviderSpec> {};
