/*
 * Decides which rows the model list shows: a row must pass the chosen category first and then the
 * typed query. The chip titles for the same categories are made here too.
 */
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

// The categories overlap: a managed row also counts as cloud because it is not local, and an
// installed model can pass local as well. The final return is reached only by a value outside the
// enum.
bool passes(const TarnUnifiedModelRowItem& row, TarnAIModelFilterCategory category) {
  switch (category) {
    case TarnAIModelFilterCategory::all: return true;
    case TarnAIModelFilterCategory::tarnHouse: return row.isTarnhouseManaged;
    case TarnAIModelFilterCategory::cloud: return !row.isLocal;
    case TarnAIModelFilterCategory::local: return row.isLocal;
    case TarnAIModelFilterCategory::installed: return row.isInstalledLocally;
    case TarnAIModelFilterCategory::reasoning: return row.supportsReasoning;
    case TarnAIModelFilterCategory::vision: return row.supportsVision;
  }
  return false;
}

}  // namespace

std::string title(TarnAIModelFilterCategory category, TarnLanguage language) {
  auto text = [&](std::string_view en, std::string_view tr) { return tarnText(en, tr, std::nullopt, language); };
  switch (category) {
    case TarnAIModelFilterCategory::all: return text("All", "Tümü");
    case TarnAIModelFilterCategory::tarnHouse: return "Tarnhouse";
    case TarnAIModelFilterCategory::cloud: return text("Cloud", "Bulut");
    case TarnAIModelFilterCategory::local: return text("Local", "Yerel");
    case TarnAIModelFilterCategory::installed: return text("Installed", "Yüklü");
    case TarnAIModelFilterCategory::reasoning: return text("Reasoning", "Akıl Yürütme");
    case TarnAIModelFilterCategory::vision: return text("Vision", "Görsel");
  }
  return {};
}

bool TarnUnifiedModelRowItem::matches(TarnAIModelFilterCategory category, std::string_view query) const {
  if (!passes(*this, category)) return false;
  // Trimming comes first, so a query of spaces alone counts as empty and hides nothing.
  const std::string needle = platform::text::lowercased(platform::text::trimmed(query));
  if (needle.empty()) return true;
  // The query is one literal piece, not split into words: "agent pro" finds "Tarnhouse Agent Pro",
  // but "pro agent" does not find it in that name.
  const auto hit = [&](std::string_view field) {
    return platform::text::lowercased(field).find(needle) != std::string::npos;
  };
  if (hit(displayName) || hit(apiModelId) || hit(vendor) || hit(providerId) || hit(summaryText)) return true;
  for (const std::string& tag : tags)
    if (hit(tag)) return true;
  return false;
}

}  // namespace tarnkit
