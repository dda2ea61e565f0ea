/*
 * Maps template categories to their raw ids and bilingual titles, and turns a template into a
 * workflow. Category lookups go through one constant table, by index from the enum and by linear
 * search from the raw string. A template's own texts come from its stored options, and
 * instantiation runs its builder, then overwrites identity, switches and times.
 */
#include "ZivuZoveCore/Services/FlowWorkflowTemplate.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {

namespace {

struct CategoryInfo {
  FlowTemplateCategory category;
  std::string_view raw;
  std::string_view titleEN;
  std::string_view titleTR;
};

// Rows must keep the enum's declaration order, since info() indexes by enumerator value:
// suiteRecipes is 1 and takes the second row.
constexpr std::array<CategoryInfo, 3> kCategories{{
    {FlowTemplateCategory::fileRules, "fileRules", "Folder Rules", "Klasör Kuralları"},
    {FlowTemplateCategory::suiteRecipes, "suiteRecipes", "Tarnhouse Suite", "Tarnhouse Ekosistemi"},
    {FlowTemplateCategory::developerAndAI, "developerAndAI", "Dev & Local AI", "Geliştirici & Yerel AI"},
}};

const CategoryInfo& info(FlowTemplateCategory category) { return kCategories[static_cast<std::size_t>(category)]; }

}  // namespace

std::string_view rawValue(FlowTemplateCategory category) { return info(category).raw; }

std::optional<FlowTemplateCategory> flowTemplateCategory(std::string_view raw) {
  for (const auto& entry : kCategories) {
    if (entry.raw == raw) return entry.category;
  }
  return std::nullopt;
}

const std::array<FlowTemplateCategory, 3>& allFlowTemplateCategories() {
  // Static, so the returned reference outlives the call.
  static constexpr std::array<FlowTemplateCategory, 3> all{
      FlowTemplateCategory::fileRules, FlowTemplateCategory::suiteRecipes, FlowTemplateCategory::developerAndAI};
  return all;
}

std::string localizedTitle(FlowTemplateCategory category, tarnkit::TarnLanguage language) {
  return tarnkit::tarnText(info(category).titleEN, info(category).titleTR, std::nullopt, language);
}

std::string FlowWorkflowTemplate::localizedTitle(tarnkit::TarnLanguage language) const {
  return tarnkit::tarnText(o_.titleEN, o_.titleTR, std::nullopt, language);
}

std::string FlowWorkflowTemplate::localizedDescription(tarnkit::TarnLanguage language) const {
  return tarnkit::tarnText(o_.descriptionEN, o_.descriptionTR, std::nullopt, language);
}

FlowWorkflow FlowWorkflowTemplate::instantiate(const InstantiateOptions& options) const {
  // An empty builder throws std::bad_function_call here.
  FlowWorkflow workflow = o_.builder();
  workflow.id = platform::UUID();
  workflow.isEnabled = options.isEnabled;
  workflow.isFavorite = options.isFavorite;
  // The clock is read twice, so updatedAt may differ slightly from createdAt even on an unedited
  // workflow.
  workflow.createdAt = platform::now();
  workflow.updatedAt = platform::now();
  return workflow;
}

}  // namespace zivuzove
