// Local model discovery of the model registry: asks a local Ollama server and a
// local LM Studio server for their installed models and ties each one to the
// catalog entry that describes it.
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Net/URLEncoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnkit {
namespace {

// A local server's model list stays far below this.
constexpr std::size_t maximumListBytes = 1024 * 1024;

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

// What tells the two kinds of local server apart.
struct LocalServerKind {
  std::string_view providerId;  // also the prefix of ids and catalog aliases
  std::string_view label;       // shown after a name the catalog does not know
  std::string_view listPath;    // appended to the base address
  const char* listMember;       // the answer's array of models
  const char* nameKey;          // the model's name in an entry
  bool reportsSize;
};

constexpr LocalServerKind ollama{"ollama", "Ollama", "/api/tags", "models", "name", true};
constexpr LocalServerKind lmStudio{"lmstudio", "LM Studio", "/models", "data", "id", false};

// The catalog entry for a server's model: through the prefixed name first, as
// the catalog lists local models under it, then the bare name.
std::optional<TarnAIModelSpec> catalogMatch(const TarnAIModelCatalogDocument& document, std::string_view prefix,
                                            const std::string& name) {
  if (auto match = document.model(std::string(prefix) + "/" + name)) return match;
  return document.model(name);
}

// The entries of a server's model list, when the whole answer has the expected
// shape: a JSON object whose list member is an array of objects.
std::optional<platform::Json> listEntries(const std::string& body, const char* member) {
  platform::Json answer;
  try {
    answer = platform::parseJson(body);
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find(member);
  if (it == answer.end() || !it->is_array()) return std::nullopt;
  if (!std::all_of(it->begin(), it->end(), [](const platform::Json& e) { return e.is_object(); })) return std::nullopt;
  return std::move(*it);
}

}  // namespace

std::vector<TarnAIDiscoveredLocalModel> TarnAIModelRegistry::discoverLocalModels(std::string_view ollamaBaseURL,
                                                                                 std::string_view lmStudioBaseURL,
                                                                                 std::stop_token stop) {
  const TarnAIModelCatalogDocument document = loadCurrent().document;
  std::vector<TarnAIDiscoveredLocalModel> found;

  // Asks one server and appends what it lists; any failure adds nothing.
  auto ask = [&](const LocalServerKind& kind, std::string_view base) {
    const std::string url = std::string(platform::strippedSlashes(base)) + std::string(kind.listPath);
    if (!platform::isValidURL(url)) return;
    platform::HttpRequest request{
        .method = "GET",
        .url = url,
        .headers = {},
        .body = {},
        .timeouts = {.connect = localServerTimeout, .idle = localServerTimeout, .total = localServerTimeout}};
    auto reply = fetch(request, maximumListBytes, stop);
    if (!reply || !reply->isSuccess()) return;
    auto entries = listEntries(reply->body, kind.listMember);
    if (!entries) return;
    for (const auto& entry : *entries) {
      auto name = nonEmptyText(entry, kind.nameKey);
      if (!name) continue;
      auto match = catalogMatch(document, kind.providerId, *name);
      found.push_back(TarnAIDiscoveredLocalModel{
          .id = std::string(kind.providerId) + "/" + *name,
          .providerId = std::string(kind.providerId),
          .apiModelId = *name,
          .displayName = match ? match->displayName : *name + " (" + std::string(kind.label) + ")",
          .sizeBytes = kind.reportsSize ? sizeInBytes(entry) : std::nullopt,
          .catalogMatch = std::move(match)});
    }
  };
  // One after the other, Ollama first; the second is asked whatever the first did.
  ask(ollama, ollamaBaseURL);
  ask(lmStudio, lmStudioBaseURL);
  return found;
}

}  // namespace tarnkit
