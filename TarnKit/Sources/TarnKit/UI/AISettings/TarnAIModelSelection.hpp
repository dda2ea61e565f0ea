// What the AI settings card decides without drawing anything: which model row is
// the configured one, the configuration a chosen row or provider tile writes,
// the rows of the quick-pick tiles and the label of the active model, and where
// an own API key may be sent. The card's widgets call these; tests call them
// directly. Plain functions; any thread.
#pragma once

#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogDocument.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// The configured model (trimmed, lower-cased) equals the row's API model id, id
// or Ollama tag.
bool tarnIsRowSelected(const TarnUnifiedModelRowItem& row, const TarnAIConfig& config);

struct TarnAIModelSelectionContext {
  TarnAIConfig current;
  const TarnAIModelCatalogDocument& document;
  // The host the saved own API key was saved for (lower case), when known.
  std::optional<std::string> apiKeyHost{};
};

// The configuration that choosing `row` writes. An address that comes from the
// downloaded catalog becomes the own-key endpoint only when it may carry the
// key (tarnEndpointMayCarryOwnKey); otherwise the own-key endpoint in force is
// kept (the provider's default when another provider was in force).
TarnAIConfig tarnModelSelection(const TarnUnifiedModelRowItem& row, const TarnAIModelSelectionContext& context);

// The lower-cased host of an http or https address; empty for anything else.
std::string tarnEndpointHost(std::string_view endpoint);
// Whether requests with the own API key may go to `endpoint`: a loopback
// address over http or https (the request stays on this machine), or an https
// address on the host the key was saved for.
bool tarnEndpointMayCarryOwnKey(std::string_view endpoint, const std::optional<std::string>& apiKeyHost);

// A provider tile: the provider's defaults and the model list's matching filter.
struct TarnProviderChoice {
  TarnAIConfig config;
  TarnAIModelFilterCategory category;
};
TarnProviderChoice tarnProviderChoice(TarnAIProvider provider, bool hasDiscoveredLocalModels);

// The quick-pick tiles, in display order, each with the row it selects; a tile
// whose row is missing is left out.
enum class TarnQuickPickKind { automatic, fast, capable, freeLocal };
struct TarnQuickPick {
  TarnQuickPickKind kind;
  TarnUnifiedModelRowItem row;
};
std::vector<TarnQuickPick> tarnQuickPicks(const std::vector<TarnUnifiedModelRowItem>& rows);
// The first row whose id or API model id (lower-cased) equals one of `ids`,
// trying the ids in order.
std::optional<TarnUnifiedModelRowItem> tarnFirstRow(const std::vector<TarnUnifiedModelRowItem>& rows,
                                                    const std::vector<std::string_view>& ids);
// The name shown in the "Active" capsule.
std::string tarnActiveModelLabel(const std::vector<TarnUnifiedModelRowItem>& rows, const TarnAIConfig& config);

}  // namespace tarnkit
