/*
 * Converts a tree of conditions, and the results of checking it, to and from JSON, and tells
 * whether a group has anything enabled to check. Groups hold conditions and further groups, so
 * both the emptiness test and the JSON form follow the nesting downward. Evaluation itself does
 * not happen here; results are only carried.
 */
#include "ZivuZoveCore/Models/FlowCondition.hpp"

#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <algorithm>

namespace zivuzove {

std::string localizedTitle(FlowMatchMode mode, tarnkit::TarnLanguage language) {
  switch (mode) {
    case FlowMatchMode::all: return detail::displayText("ALL (AND)", "TÜMÜ (VE)", language);
    case FlowMatchMode::any: return detail::displayText("ANY (OR)", "HERHANGİ BİRİ (VEYA)", language);
  }
  // Reached only by a value that matches neither case; the title is then empty.
  return {};
}

// ---- condition -----------------------------------------------------------------

FlowCondition FlowCondition::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .kind = r.required<FlowConditionKind>("kind"),
          .negated = r.required<bool>("negated"),
          .isEnabled = r.required<bool>("isEnabled")};
}

platform::Json FlowCondition::toJSON() const {
  // A disabled condition is written like an enabled one, so switching it off does not lose it on
  // saving.
  return {{"id", platform::encodeJson(id)}, {"kind", kind.toJSON()}, {"negated", negated}, {"isEnabled", isEnabled}};
}

// ---- group ---------------------------------------------------------------------

bool FlowConditionGroup::isEmpty() const {
  // Disabled conditions do not count: a group holding only those can still be empty. One enabled
  // condition settles the answer without looking at the subgroups.
  if (std::any_of(conditions.begin(), conditions.end(), [](const auto& c) { return c.isEnabled; })) return false;
  // Recurses into each subgroup. With no subgroups `all_of` gives true, which ends the recursion.
  // A group with one disabled condition and a subgroup with an enabled one is therefore not empty.
  return std::all_of(subgroups.begin(), subgroups.end(), [](const auto& g) { return g.isEmpty(); });
}

FlowConditionGroup FlowConditionGroup::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // The subgroups are read as groups in their own right, each with its own id and match mode.
  return {.id = r.required<platform::UUID>("id"),
          .matchMode = r.required<FlowMatchMode>("matchMode"),
          .conditions = r.required<std::vector<FlowCondition>>("conditions"),
          .subgroups = r.required<std::vector<FlowConditionGroup>>("subgroups")};
}

platform::Json FlowConditionGroup::toJSON() const {
  // Both lists are written even when they have no elements, because `fromJSON` requires their
  // keys.
  return {{"id", platform::encodeJson(id)},
          {"matchMode", platform::encodeJson(matchMode)},
          {"conditions", platform::encodeJson(conditions)},
          {"subgroups", platform::encodeJson(subgroups)}};
}

// ---- results -------------------------------------------------------------------

FlowConditionCheckResult FlowConditionCheckResult::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // `id` belongs to the result itself, while `conditionID` names the condition it reports on.
  return {.id = r.required<platform::UUID>("id"),
          .conditionID = r.required<platform::UUID>("conditionID"),
          .summary = r.required<std::string>("summary"),
          .matched = r.required<bool>("matched"),
          .detail = r.required<std::string>("detail")};
}

platform::Json FlowConditionCheckResult::toJSON() const {
  return {{"id", platform::encodeJson(id)},
          {"conditionID", platform::encodeJson(conditionID)},
          {"summary", summary},
          {"matched", matched},
          {"detail", detail}};
}

FlowConditionEvaluationResult FlowConditionEvaluationResult::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // The overall verdict is taken as stored and not worked out again from the checks.
  return {.matched = r.required<bool>("matched"),
          .checks = r.required<std::vector<FlowConditionCheckResult>>("checks")};
}

platform::Json FlowConditionEvaluationResult::toJSON() const {
  return {{"matched", matched}, {"checks", platform::encodeJson(checks)}};
}

}  // namespace zivuzove
