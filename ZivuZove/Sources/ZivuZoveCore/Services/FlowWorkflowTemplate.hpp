// A built-in workflow template: how the library presents it (category, titles
// and descriptions in English and Turkish, symbol, badges) and a builder that
// makes a complete new workflow from it. The host app lists templates and makes
// workflows from them; the catalogue of all templates is FlowTemplatesCatalog.
// Values are immutable and safe to share between threads.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

enum class FlowTemplateCategory { fileRules, suiteRecipes, developerAndAI };

std::string_view rawValue(FlowTemplateCategory category);                             // also its id
std::optional<FlowTemplateCategory> flowTemplateCategory(std::string_view rawValue);  // exact case only
const std::array<FlowTemplateCategory, 3>& allFlowTemplateCategories();
std::string localizedTitle(FlowTemplateCategory category, tarnkit::TarnLanguage language);

class FlowWorkflowTemplate {
 public:
  struct Options {
    std::string id;
    FlowTemplateCategory category = FlowTemplateCategory::fileRules;
    std::string titleEN;
    std::string titleTR;
    std::string descriptionEN;
    std::string descriptionTR;
    std::string iconSymbol;
    std::vector<std::string> badges;
    std::function<FlowWorkflow()> builder;
  };

  explicit FlowWorkflowTemplate(Options options) : o_(std::move(options)) {}

  const std::string& id() const { return o_.id; }
  FlowTemplateCategory category() const { return o_.category; }
  const std::string& titleEN() const { return o_.titleEN; }
  const std::string& titleTR() const { return o_.titleTR; }
  const std::string& descriptionEN() const { return o_.descriptionEN; }
  const std::string& descriptionTR() const { return o_.descriptionTR; }
  const std::string& iconSymbol() const { return o_.iconSymbol; }
  const std::vector<std::string>& badges() const { return o_.badges; }
  const std::function<FlowWorkflow()>& builder() const { return o_.builder; }

  std::string localizedTitle(tarnkit::TarnLanguage language) const;
  std::string localizedDescription(tarnkit::TarnLanguage language) const;

  // The switches a new workflow starts with.
  struct InstantiateOptions {
    bool isEnabled = false;
    bool isFavorite = false;
  };

  // A new workflow from the builder with a fresh id, the given switches and the
  // creation and update times of this call.
  FlowWorkflow instantiate(const InstantiateOptions& options) const;

 private:
  Options o_;
};

}  // namespace zivuzove
