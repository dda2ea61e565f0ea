// Small catalog documents for the model catalog tests, built as JSON so a test
// can change or remove any one key.
#pragma once

#include "Platform/Json/Json.hpp"

#include <string>
#include <vector>

namespace catalogfixtures {

using platform::Json;

// The id also serves as the short name and the stem of the full one, so "acme" becomes "acme
// Inc.". Apart from these and the deployment, providers are identical, sortOrder included, so a
// test about ordering must set that key itself.
inline Json provider(const std::string& id, const std::string& deployment = "cloud") {
  return Json{{"id", id},
              {"name", id + " Inc."},
              {"shortName", id},
              {"deployment", deployment},
              {"apiFormat", "openai"},
              {"defaultBaseUrl", "https://api.example.test/v1"},
              {"chatPath", "/chat/completions"},
              {"modelsPath", "/models"},
              {"authType", "bearer"},
              {"authHeader", "Authorization"},
              {"requiresApiKey", true},
              {"apiKeyPrefix", "sk-"},
              {"website", "https://example.test"},
              {"apiKeyUrl", "https://example.test/keys"},
              {"docsUrl", "https://example.test/docs"},
              {"status", "active"},
              {"accentColor", "#123456"},
              {"sortOrder", 1},
              {"description", {{"tr", "Açıklama"}, {"en", "Description"}}}};
}

inline Json capabilities(bool toolCalling = false, bool vision = false) {
  Json out = Json::object();
  // Each flag is written as false instead of being left out, so a test that needs a missing
  // capability has to erase the key.
  for (const char* key : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs", "jsonMode",
                          "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse", "codeExecution",
                          "pdfInput", "audioInput", "audioOutput"})
    out[key] = false;
  // These two come after the loop, which would otherwise reset them to false.
  out["toolCalling"] = toolCalling;
  out["vision"] = vision;
  return out;
}

// The id and apiModelId differ, "m1" against "m1-api", so a test can tell which of them was used.
// The default provider "acme" matches the default provider list of document(); change the two
// together.
inline Json model(const std::string& id, const std::string& providerId = "acme",
                  std::vector<std::string> aliases = {}) {
  return Json{{"id", id},
              {"providerId", providerId},
              {"apiModelId", id + "-api"},
              {"aliases", aliases},
              {"displayName", "Model " + id},
              {"family", "fam"},
              {"vendor", "Acme"},
              {"tier", "fast"},
              {"deployment", "cloud"},
              {"status", "active"},
              {"contextWindow", 8192},
              {"maxOutputTokens", 4096},
              {"defaultMaxOutputTokens", 1024},
              {"defaultTemperature", 0.7},
              {"supportsTemperature", true},
              {"usesMaxCompletionTokens", false},
              {"modalities", {{"input", {"text"}}, {"output", {"text"}}}},
              {"capabilities", capabilities()},
              {"reasoningEffortLevels", Json::array()},
              {"recommendedFor", {"general"}},
              {"tags", Json::array()},
              {"sortOrder", 1},
              {"summary", {{"tr", "Özet"}, {"en", "Summary"}}},
              {"strengths", {{"tr", {"Hızlı"}}, {"en", {"Fast"}}}},
              {"limitations", {{"tr", Json::array()}, {"en", Json::array()}}}};
}

// Starts from a cloud model and overwrites the deployment. The provider becomes "ollama", which
// document() does not list by default, so a test that needs the provider to be found must pass
// one. localSpecs is present even when it is empty.
inline Json localModel(const std::string& id, Json localSpecs = Json::object()) {
  Json out = model(id, "ollama");
  out["deployment"] = "local";
  out["localSpecs"] = std::move(localSpecs);
  return out;
}

// The version string can vary while updatedAt stays the same, so two documents with different
// versions do not differ in age. The lifetime of 21600 seconds is six hours.
inline Json document(std::vector<Json> models, const std::string& version = "2026.1",
                     std::vector<Json> providers = {provider("acme")}) {
  return Json{{"schemaVersion", 1},
              {"catalogVersion", version},
              {"updatedAt", "2026-01-31T08:15:00Z"},
              {"ttlSeconds", 21600},
              {"source", "https://example.test/models.json"},
              {"providers", providers},
              {"models", models}};
}

}  // namespace catalogfixtures
