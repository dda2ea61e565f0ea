// One model of the AI settings card's list, whichever source it came from (a
// model the credits gateway manages, a catalog model, or a model found on a
// local model server), and the seven filter categories of that list. Built by
// TarnUnifiedCatalogBuilder; read by the card's quick picks, model list and
// selection. Plain values; any thread.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "TarnKit/Cloud/TarnAIModelSpec.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnkit {

enum class TarnAIModelFilterCategory { all, tarnHouse, cloud, local, installed, reasoning, vision };

inline constexpr std::array<TarnAIModelFilterCategory, 7> allFilterCategories = {
    TarnAIModelFilterCategory::all,    TarnAIModelFilterCategory::tarnHouse, TarnAIModelFilterCategory::cloud,
    TarnAIModelFilterCategory::local,  TarnAIModelFilterCategory::installed, TarnAIModelFilterCategory::reasoning,
    TarnAIModelFilterCategory::vision,
};

// The chip's title; the brand name stays as it is in every language.
std::string title(TarnAIModelFilterCategory category, TarnLanguage language);

struct TarnUnifiedModelRowItem {
  std::string id{};
  std::string apiModelId{};
  std::string displayName{};
  std::string providerId{};
  std::string vendor{};
  bool isTarnhouseManaged = false;
  bool isManagedAutoRouter = false;
  bool isLocal = false;
  bool isInstalledLocally = false;
  std::int64_t contextWindow = 0;
  std::optional<TarnAIModelPricing> pricing{};
  std::optional<double> minRamGb{};
  std::optional<double> recommendedRamGb{};
  std::optional<std::int64_t> localSizeBytes{};
  TarnAIRamFit ramFit = TarnAIRamFit::cloud;
  bool supportsVision = false;
  bool supportsReasoning = false;
  bool supportsTools = false;
  std::string summaryText{};
  std::vector<std::string> tags{};
  std::int64_t sortPriority = 0;
  std::optional<std::string> ollamaTag{};

  // Passes the category, then the query (trimmed, lower-cased) as a substring
  // of the name, API model id, vendor, provider, summary or a tag. The id is
  // not searched.
  bool matches(TarnAIModelFilterCategory category, std::string_view query) const;

  friend bool operator==(const TarnUnifiedModelRowItem&, const TarnUnifiedModelRowItem&) = default;
};

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnAIModelFilterCategory> {
  using C = tarnkit::TarnAIModelFilterCategory;
  static constexpr std::pair<C, std::string_view> table[] = {
      {C::all, "all"},       {C::tarnHouse, "tarnHouse"}, {C::cloud, "cloud"},
      {C::local, "local"},   {C::installed, "installed"}, {C::reasoning, "reasoning"},
      {C::vision, "vision"},
  };
};
