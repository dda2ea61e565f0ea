/*
 * Builds the rows in three passes that share one set of lower-cased keys: the fixed managed
 * models, then models on local servers that match no catalog entry, then the catalog's own models.
 * A key taken by an earlier pass keeps a later one from listing the same model again, so the order
 * of the passes decides whose data a row shows. The catalog pass also looks each model up among
 * the discovered ones to mark it as installed. The row helpers set a sort priority, and a stable
 * sort on priority and name ends the work.
 */
#include "TarnKit/UI/AISettings/TarnUnifiedCatalogBuilder.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnLiveRecord.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarnkit {
namespace {

using platform::text::lowercased;

// A managed model as fixed in the code. The views point at string literals, so they stay valid for
// the whole run. The context window, vision and reasoning values count only while the catalog
// document has no entry for the id.
struct ManagedModel {
  std::string_view id;
  std::string_view nameEn, nameTr;
  bool isRouter;
  std::int64_t contextWindow;
  bool vision, reasoning;
  std::vector<std::string> tags;
  std::int64_t priority;
  std::string_view summaryEn, summaryTr;
};

const std::vector<ManagedModel>& managedModels() {
  // Built on the first call and then shared; C++ makes this initialisation thread-safe, so callers
  // on several threads need no lock.
  static const std::vector<ManagedModel> models = {
      {"tarnhouse-auto",
       "Tarnhouse Auto (Smart Cost Router)",
       "Tarnhouse Auto (Akıllı Maliyet Yönlendirici)",
       true,
       200000,
       true,
       true,
       {"tarnhouse", "auto", "router", "smart", "credits", "recommended"},
       0,
       "Automatically routes each prompt to the best price/quality model on your shared Tarnhouse Credits.",
       "Her istemi görev zorluğuna göre en verimli fiyat/kalite modeline otomatik yönlendirir."},
      {"tarnhouse-agent-pro",
       "Tarnhouse Agent Pro",
       "Tarnhouse Agent Pro",
       false,
       200000,
       true,
       true,
       {"tarnhouse", "agent", "pro", "coding", "vision", "tools"},
       1,
       "High-capability managed model for complex reasoning, coding, and multi-step agent tasks.",
       "Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model."},
      {"tarnhouse-doc-fast",
       "Tarnhouse Doc Fast",
       "Tarnhouse Doc Fast",
       false,
       128000,
       true,
       false,
       {"tarnhouse", "fast", "doc", "summary", "cheap"},
       2,
       "Ultra-fast, low-cost managed model tuned for summaries, translations, email drafts, and documents.",
       "Özetleme, çeviri, e-posta taslakları ve belge iş akışları için çok hızlı ve ekonomik yönetilen model."},
  };
  return models;
}

// Compares names as the language sorts them, ignoring case; a language ICU has
// no rules for falls back to the root order.
class NameOrder {
 public:
  explicit NameOrder(TarnLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language.rawValue()), status);
    // ICU calls do nothing when handed a failure code, so an error from parsing the tag must be
    // cleared before the collator is created.
    status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(locale, status));
    // Falling back to the root rules sets only a warning, which U_FAILURE lets through; after a
    // real failure less() uses the plain case-insensitive comparison.
    if (U_FAILURE(status)) collator_.reset();
    // At secondary strength accents still count but case does not: "GPT" equals "gpt", while "e"
    // and "é" differ.
    if (collator_) collator_->setStrength(icu::Collator::SECONDARY);
  }
  bool less(const std::string& a, const std::string& b) const {
    if (!collator_) return platform::text::caseInsensitiveCompare(a, b) < 0;
    UErrorCode status = U_ZERO_ERROR;
    return collator_->compareUTF8(a, b, status) == UCOL_LESS;
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
};

// Name, summary, tags and priority come from the fixed table; limits, capabilities and price come
// from the catalog if it knows the id. isLocal keeps its default of false, so managed rows pass
// the cloud filter too.
TarnUnifiedModelRowItem managedRow(const ManagedModel& managed, const TarnAIModelCatalogDocument& document,
                                   TarnLanguage language) {
  TarnUnifiedModelRowItem row{
      .id = "tarnhouse/" + std::string(managed.id),
      .apiModelId = std::string(managed.id),
      .displayName = tarnText(managed.nameEn, managed.nameTr, std::nullopt, language),
      .providerId = "tarnhouse",
      .vendor = "Tarnhouse",
      .isTarnhouseManaged = true,
      .isManagedAutoRouter = managed.isRouter,
      .ramFit = TarnAIRamFit::cloud,
      .summaryText = tarnText(managed.summaryEn, managed.summaryTr, std::nullopt, language),
      .tags = managed.tags,
      .sortPriority = managed.priority,
  };
  if (auto spec = document.model(managed.id)) {
    row.contextWindow = spec->contextWindow;
    row.supportsVision = spec->capabilities.vision;
    row.supportsReasoning = spec->capabilities.reasoning;
    row.supportsTools = spec->capabilities.toolCalling;
    // The router passes prompts on to differently priced models, so its row shows no single price
    // even if the catalog lists one.
    if (!managed.isRouter) row.pricing = spec->pricing;
  } else {
    row.contextWindow = managed.contextWindow;
    row.supportsVision = managed.vision;
    row.supportsReasoning = managed.reasoning;
    row.supportsTools = true;
  }
  return row;
}

// Row for an installed model the catalog does not know. Vision and reasoning stay false, so those
// filters leave it out, and the memory fit is set to comfortable without a look at the machine's
// memory. `position` is the index in the full discovered list: with a matched model at 0, the
// unmatched one at 1 gets priority 11.
TarnUnifiedModelRowItem discoveredRow(const TarnAIDiscoveredLocalModel& model, std::size_t position,
                                      TarnLanguage language) {
  const bool ollama = model.providerId == "ollama";
  return {
      .id = model.id,
      .apiModelId = model.apiModelId,
      .displayName = model.displayName,
      .providerId = model.providerId,
      .vendor = ollama ? "Ollama" : "LM Studio",
      .isLocal = true,
      .isInstalledLocally = true,
      .contextWindow = 0,
      .localSizeBytes = model.sizeBytes,
      .ramFit = TarnAIRamFit::comfortable,
      .supportsTools = true,
      .summaryText = tarnText("Installed locally on this Mac (" + model.providerId + "). 100% offline.",
                              "Bu Mac'te yerel olarak kurulu (" + model.providerId + "). %100 çevrimdışı.",
                              std::nullopt, language),
      .tags = {"local", "installed", model.providerId},
      .sortPriority = saturatingAdd(10, static_cast<std::int64_t>(position)),
      .ollamaTag = ollama ? std::optional(model.apiModelId) : std::nullopt,
  };
}

// Row for a catalog model; `installed` is the discovered copy or null, and is read only during the
// call.
TarnUnifiedModelRowItem catalogRow(const TarnAIModelSpec& model, const TarnAIDiscoveredLocalModel* installed,
                                   double hostRamGB, TarnLanguage language) {
  const bool local = lowercased(model.deployment) == "local";
  // Being installed outranks the deployment kind. With a sortOrder of 5 the priority is 25 when
  // installed, 105 for a cloud model and 205 for a local one not installed.
  const std::int64_t base = installed ? 20 : (local ? 200 : 100);
  TarnUnifiedModelRowItem row{
      .id = model.id,
      .apiModelId = model.apiModelId,
      .displayName = model.displayName,
      .providerId = model.providerId,
      .vendor = model.vendor,
      .isTarnhouseManaged = platform::text::equalsIgnoringCase(model.providerId, "tarnhouse"),
      .isLocal = local,
      .isInstalledLocally = installed != nullptr,
      .contextWindow = model.contextWindow,
      .pricing = model.pricing,
      .localSizeBytes = installed ? installed->sizeBytes : std::nullopt,
      .ramFit = model.ramFit(hostRamGB),
      .supportsVision = model.capabilities.vision,
      .supportsReasoning = model.capabilities.reasoning,
      .supportsTools = model.capabilities.toolCalling,
      .summaryText = model.summary.resolved(language),
      .sortPriority = saturatingAdd(base, model.sortOrder),
  };
  if (model.localSpecs) {
    row.minRamGb = model.localSpecs->minRamGb;
    row.recommendedRamGb = model.localSpecs->recommendedRamGb;
    row.ollamaTag = model.localSpecs->ollamaTag;
  }
  row.tags.reserve(model.tags.size() + 1);
  // The family goes in as a tag because the search reads tags but has no family field to read.
  row.tags.push_back(model.family);
  row.tags.insert(row.tags.end(), model.tags.begin(), model.tags.end());
  return row;
}

}  // namespace

double TarnUnifiedCatalogBuilder::physicalMemoryGB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 for a value it cannot tell; the result is then 0 GB rather than a negative
  // size.
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors become doubles before the product, so it cannot overflow a long. 4194304 pages of
  // 4096 bytes give 16.
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 1073741824.0;
}

std::vector<TarnUnifiedModelRowItem> TarnUnifiedCatalogBuilder::buildRows(
    const TarnAIModelCatalogDocument& document, const std::vector<TarnAIDiscoveredLocalModel>& discoveredLocal,
    TarnLanguage language) {
  return buildRows(document, discoveredLocal, language, physicalMemoryGB());
}

std::vector<TarnUnifiedModelRowItem> TarnUnifiedCatalogBuilder::buildRows(
    const TarnAIModelCatalogDocument& document, const std::vector<TarnAIDiscoveredLocalModel>& discoveredLocal,
    TarnLanguage language, double hostRamGB) {
  std::vector<TarnUnifiedModelRowItem> rows;
  std::unordered_set<std::string> seen;

  for (const ManagedModel& managed : managedModels()) {
    rows.push_back(managedRow(managed, document, language));
    // Both spellings are kept, so a catalog entry is recognised whether its API id carries the
    // "tarnhouse/" prefix or not.
    seen.insert(lowercased(managed.id));
    seen.insert(lowercased("tarnhouse/" + std::string(managed.id)));
  }

  // The maps point into `discoveredLocal`, which must stay unchanged until the catalog pass is
  // done. When two models share a key, the later one wins.
  std::unordered_map<std::string, const TarnAIDiscoveredLocalModel*> byMatch;
  std::unordered_map<std::string, const TarnAIDiscoveredLocalModel*> byName;
  for (const TarnAIDiscoveredLocalModel& model : discoveredLocal) {
    if (model.catalogMatch) byMatch[lowercased(model.catalogMatch->id)] = &model;
    byName[lowercased(model.providerId) + ":" + lowercased(model.apiModelId)] = &model;
    // The bare id has no provider in it; the lookup by Ollama tag below depends on this key.
    byName[lowercased(model.apiModelId)] = &model;
  }

  for (std::size_t position = 0; position < discoveredLocal.size(); ++position) {
    const TarnAIDiscoveredLocalModel& model = discoveredLocal[position];
    // A matched model gets no row of its own here; the catalog pass finds it through byMatch.
    if (model.catalogMatch) continue;
    // The insert is test and record in one: a second copy with the same provider and id is
    // dropped, and the key also blocks a catalog entry for the same pair.
    if (!seen.insert(lowercased(model.providerId) + ":" + lowercased(model.apiModelId)).second) continue;
    rows.push_back(discoveredRow(model, position, language));
  }

  const auto find = [](const auto& map, const std::string& key) -> const TarnAIDiscoveredLocalModel* {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
  };
  for (const TarnAIModelSpec& model : document.models) {
    // Drops catalog entries for the managed models, which already have rows. Another entry of the
    // same provider goes on and becomes an ordinary catalog row.
    if (platform::text::equalsIgnoringCase(model.providerId, "tarnhouse") && seen.count(lowercased(model.apiModelId)))
      continue;
    const std::string key = lowercased(model.providerId) + ":" + lowercased(model.apiModelId);
    if (!seen.insert(key).second) continue;
    // Tried from the surest link to the loosest: the match recorded at discovery, then provider
    // and API id, then the Ollama tag alone.
    const TarnAIDiscoveredLocalModel* installed = find(byMatch, lowercased(model.id));
    if (!installed) installed = find(byName, key);
    if (!installed && model.localSpecs && model.localSpecs->ollamaTag)
      installed = find(byName, lowercased(*model.localSpecs->ollamaTag));
    rows.push_back(catalogRow(model, installed, hostRamGB, language));
  }

  const NameOrder order(language);
  // Rows equal in both priority and name keep the order in which the passes added them, so redraws
  // with the same input do not shuffle the list.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (a.sortPriority != b.sortPriority) return a.sortPriority < b.sortPriority;
    return order.less(a.displayName, b.displayName);
  });
  return rows;
}

}  // namespace tarnkit
