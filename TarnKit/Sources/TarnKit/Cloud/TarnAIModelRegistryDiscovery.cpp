// Local model discovery of the model registry: asks a local Ollama server and a
// local LM Studio server for their installed models and ties each one to the
// catalog entry that describes it.
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"

#include "Platform/Json/Json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnkit {
namespace {

// A local server's model list stays far below this.
constexpr std::size_t maximumListBytes = 1024 * 1024;

std::string_view strippedSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// A member of an entry that is a non-empty text, or nothing.
std::optional<std::string> nonEmptyText(const platform::Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// The size of an Ollama entry as a 64-bit integer, when it is a number that fits.
std::optional<std::int64_t> sizeInBytes(const platform::Json& entry) {
  auto it = entry.find("size");
  if (it == entry.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double value = std::trunc(it->get<double>());
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

// The catalog entry for a server's model: through the prefixed name first, as
// the catalog lists local models under it, then the bare name.
std::optional<TarnAIModelSpec> catalogMatch(const TarnAIModelCatalogDocument& document, std::string_view prefix,
                                            const std::string& name) {
  if (auto match = document.model(std::string(prefix) + "/" + name)) return match;
  return document.model(name);
}

}  // namespace

std::vector<TarnAIDiscoveredLocalModel> TarnAIModelRegistry::discoverLocalModels(std::string_view ollamaBaseURL,
                                                                                 std::string_view lmStudioBaseURL,
                                                                                 std::stop_token stop) {
  const TarnAIModelCatalogDocument document = loadCurrent().document;

  // The entries of a server's list member, when the whole answer has the
  // expected shape: a 2xx JSON object whose member is an array of objects.
  auto listEntries = [&](std::string_view base, std::string_view path,
                         const char* member) -> std::optional<platform::Json> {
    const std::string url = std::string(strippedSlashes(base)) + std::string(path);
    if (!platform::isValidURL(url)) return std::nullopt;
    platform::HttpRequest request{
        .method = "GET",
        .url = url,
        .headers = {},
        .body = {},
        .timeouts = {.connect = localServerTimeout, .idle = localServerTimeout, .total = localServerTimeout}};
    auto reply = fetch(request, maximumListBytes, stop);
    if (!reply || !reply->isSuccess()) return std::nullopt;
    platform::Json body;
    try {
      body = platform::parseJson(reply->body);
    } catch (const platform::JsonDecodeError&) {
      return std::nullopt;
    }
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(member);
    if (it == body.end() || !it->is_array()) return std::nullopt;
    if (!std::all_of(it->begin(), it->end(), [](const platform::Json& e) { return e.is_object(); }))
      return std::nullopt;
    return std::move(*it);
  };

  std::vector<TarnAIDiscoveredLocalModel> found;
  if (auto entries = listEntries(ollamaBaseURL, "/api/tags", "models")) {
    for (const auto& entry : *entries) {
      auto name = nonEmptyText(entry, "name");
      if (!name) continue;
      auto match = catalogMatch(document, "ollama", *name);
      found.push_back(TarnAIDiscoveredLocalModel{
          .id = "ollama/" + *name,
          .providerId = "ollama",
          .apiModelId = *name,
          .displayName = match ? match->displayName : *name + " (Ollama)",
          .sizeBytes = sizeInBytes(entry),
          .catalogMatch = std::move(match)});
    }
  }
  if (auto entries = listEntries(lmStudioBaseURL, "/models", "data")) {
    for (const auto& entry : *entries) {
      auto id = nonEmptyText(entry, "id");
      if (!id) continue;
      auto match = catalogMatch(document, "lmstudio", *id);
      found.push_back(TarnAIDiscoveredLocalModel{
          .id = "lmstudio/" + *id,
          .providerId = "lmstudio",
          .apiModelId = *id,
          .displayName = match ? match->displayName : *id + " (LM Studio)",
          .sizeBytes = std::nullopt,
          .catalogMatch = std::move(match)});
    }
  }
  return found;
}

}  // namespace tarnkit
