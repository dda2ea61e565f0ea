/*
 * Translates between model rows and the stored configuration, keeping no state. In one direction a
 * chosen row passes through an ordered chain of cases, and an endpoint built from the catalog
 * document must pass the own-key check before it is used. In the other direction the configured
 * model name is compared with the rows to find the active one and its label. Searches stop at the
 * first match, so the order of the rows matters when several fit.
 */
#include "TarnKit/UI/AISettings/TarnAIModelSelection.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include <arpa/inet.h>

namespace tarnkit {
namespace {

using platform::text::lowercased;

constexpr std::string_view ollamaChatEndpoint = "http://127.0.0.1:11434/api/chat";
constexpr std::string_view lmStudioBaseURL = "http://127.0.0.1:1234/v1";

std::string gatewayChatEndpoint() {
  return TarnCreditsAccountManager::resolvedGatewayURL() + "/v1/ai/chat/completions";
}

std::string trimmingSlashes(std::string_view text) {
  const auto first = text.find_first_not_of('/');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of('/');
  return std::string(text.substr(first, last - first + 1));
}

bool isHttps(std::string_view endpoint) { return platform::text::hasPrefixIgnoringCase(endpoint, "https://"); }

// Expects a lower-case host, as `tarnEndpointHost` returns it. `inet_pton` accepts only a complete
// four-part address, so names such as "127.0.0.1.example.com" do not count as loopback.
bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The endpoint of the own key in force: the one configured while the own key was
// the provider, else the provider's default.
std::string ownKeyEndpoint(const TarnAIConfig& current) {
  return current.provider == TarnAIProvider::openAI ? current.endpointURL : defaultEndpoint(TarnAIProvider::openAI);
}

// A refused candidate does not make the selection fail: the chosen model is still written, only
// with the own-key endpoint in place of the catalog's.
std::string catalogOrKept(const std::string& candidate, const TarnAIModelSelectionContext& context) {
  return tarnEndpointMayCarryOwnKey(candidate, context.apiKeyHost) ? candidate : ownKeyEndpoint(context.current);
}

}  // namespace

// Only the configured name is trimmed, so a row's ids have to come without outer spaces to match.
// A row without an Ollama tag is compared by its two ids.
bool tarnIsRowSelected(const TarnUnifiedModelRowItem& row, const TarnAIConfig& config) {
  const std::string model = lowercased(platform::text::trimmed(config.model));
  return model == lowercased(row.apiModelId) || model == lowercased(row.id) ||
         (row.ollamaTag && model == lowercased(*row.ollamaTag));
}

std::string tarnEndpointHost(std::string_view endpoint) {
  // Parsed as the HTTP client parses it, so the host checked is the host reached.
  if (!isHttps(endpoint) && !platform::text::hasPrefixIgnoringCase(endpoint, "http://")) return {};
  // An address that cannot be parsed yields an empty host, which `tarnEndpointMayCarryOwnKey`
  // refuses.
  return lowercased(platform::urlHost(endpoint).value_or(""));
}

// Loopback is accepted before the saved host is looked at, so local servers work without one. A
// remote address needs both https and the same host: for a key saved for "api.example.com", the
// same host over http is refused, and with no saved host each remote address is.
bool tarnEndpointMayCarryOwnKey(std::string_view endpoint, const std::optional<std::string>& apiKeyHost) {
  const std::string host = tarnEndpointHost(endpoint);
  if (host.empty()) return false;
  if (isLoopbackHost(host)) return true;
  return isHttps(endpoint) && apiKeyHost && !apiKeyHost->empty() && host == lowercased(*apiKeyHost);
}

// The first matching case wins, so the order is part of the rule: managed rows, then Ollama, then
// other local servers, then cloud rows, which depend on the provider in force.
TarnAIConfig tarnModelSelection(const TarnUnifiedModelRowItem& row, const TarnAIModelSelectionContext& context) {
  if (row.isTarnhouseManaged)
    return TarnAIConfig(TarnAIProvider::tarnHouseCredits, gatewayChatEndpoint(), row.apiModelId);
  if (row.isLocal && platform::text::equalsIgnoringCase(row.providerId, "ollama"))
    return TarnAIConfig(TarnAIProvider::ollamaLocal, std::string(ollamaChatEndpoint),
                        row.ollamaTag.value_or(row.apiModelId));
  const std::optional<TarnAIProviderSpec> provider = context.document.provider(row.providerId);
  if (row.isLocal) {
    const std::string endpoint = provider ? trimmingSlashes(provider->defaultBaseUrl) + provider->chatPath
                                          : trimmingSlashes(lmStudioBaseURL) + "/chat/completions";
    // A local row's address can also come from the catalog, so being marked local does not exempt
    // it from the own-key check. The built-in fallback passes as a loopback address.
    return TarnAIConfig(TarnAIProvider::openAI, catalogOrKept(endpoint, context), row.apiModelId);
  }
  // While credits are in force, a cloud row stays on the gateway and is named by its `id`, not by
  // its `apiModelId`.
  if (context.current.provider == TarnAIProvider::tarnHouseCredits)
    return TarnAIConfig(TarnAIProvider::tarnHouseCredits, gatewayChatEndpoint(), row.id);
  std::string endpoint = defaultEndpoint(TarnAIProvider::openAI);
  if (provider && provider->apiFormat == "openai-compatible")
    endpoint = catalogOrKept(trimmingSlashes(provider->defaultBaseUrl) + provider->chatPath, context);
  return TarnAIConfig(TarnAIProvider::openAI, endpoint, row.apiModelId);
}

TarnProviderChoice tarnProviderChoice(TarnAIProvider provider, bool hasDiscoveredLocalModels) {
  TarnAIModelFilterCategory category = TarnAIModelFilterCategory::local;
  switch (provider) {
    case TarnAIProvider::openAI: category = TarnAIModelFilterCategory::cloud; break;
    case TarnAIProvider::tarnHouseCredits: category = TarnAIModelFilterCategory::tarnHouse; break;
    case TarnAIProvider::ollamaLocal:
      // Without discovered models the installed filter would have nothing to show, so the tile
      // leads to the general local filter instead.
      category = hasDiscoveredLocalModels ? TarnAIModelFilterCategory::installed : TarnAIModelFilterCategory::local;
      break;
  }
  return {TarnAIConfig(provider), category};
}

std::optional<TarnUnifiedModelRowItem> tarnFirstRow(const std::vector<TarnUnifiedModelRowItem>& rows,
                                                    const std::vector<std::string_view>& ids) {
  // The ids form the outer loop, so their order outranks that of the rows: for ids a, b and rows
  // b, a the result is a. The row is returned as a copy, independent of the list.
  for (std::string_view id : ids) {
    const std::string key = lowercased(id);
    for (const TarnUnifiedModelRowItem& row : rows)
      if (lowercased(row.id) == key || lowercased(row.apiModelId) == key) return row;
  }
  return std::nullopt;
}

// Each tile is looked up on its own, so one row can fill two tiles: when neither auto id is in the
// list, "openai/gpt-5-mini" serves as both the automatic and the fast pick.
std::vector<TarnQuickPick> tarnQuickPicks(const std::vector<TarnUnifiedModelRowItem>& rows) {
  std::vector<TarnQuickPick> picks;
  const auto add = [&](TarnQuickPickKind kind, std::optional<TarnUnifiedModelRowItem> row) {
    if (row) picks.push_back({kind, std::move(*row)});
  };
  add(TarnQuickPickKind::automatic,
      tarnFirstRow(rows, {"tarnhouse/tarnhouse-auto", "tarnhouse-auto", "openai/gpt-5-mini"}));
  add(TarnQuickPickKind::fast, tarnFirstRow(rows, {"openai/gpt-5-mini", "google/gemini-2.5-flash"}));
  add(TarnQuickPickKind::capable,
      tarnFirstRow(rows, {"anthropic/claude-sonnet-4-5", "openai/gpt-5", "google/gemini-2.5-pro"}));
  std::optional<TarnUnifiedModelRowItem> local;
  // The first installed local model wins over the fixed suggestions below, which need not be
  // installed.
  for (const TarnUnifiedModelRowItem& row : rows)
    if (row.isLocal && row.isInstalledLocally) {
      local = row;
      break;
    }
  if (!local) local = tarnFirstRow(rows, {"ollama/qwen3:8b", "ollama/llama3.2", "ollama/gemma3:12b"});
  add(TarnQuickPickKind::freeLocal, std::move(local));
  return picks;
}

std::string tarnActiveModelLabel(const std::vector<TarnUnifiedModelRowItem>& rows, const TarnAIConfig& config) {
  for (const TarnUnifiedModelRowItem& row : rows)
    if (tarnIsRowSelected(row, config)) return row.displayName;
  // A configured model that matches no row is shown by its raw name, so the capsule still has a
  // text when the catalog lacks it.
  return config.model.empty() ? "Tarnhouse Auto" : config.model;
}

}  // namespace tarnkit
