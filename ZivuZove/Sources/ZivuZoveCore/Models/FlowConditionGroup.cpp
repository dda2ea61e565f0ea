/*
 * Decides whether a condition tree tests anything, and converts the tree to and from JSON, nested
 * groups included.
 */
#include "ZivuZoveCore/Models/FlowConditionGroup.hpp"

#include <algorithm>

namespace zivuzove {

bool FlowConditionGroup::isEmpty() const {
  // One enabled condition settles the answer, so the subgroups are then not visited.
  if (std::any_of(conditions.begin(), conditions.end(), [](const auto& c) { return c.isEnabled; }))
    return false;
  // Recurses into the nested groups; with no subgroups all_of is true, so a bare group is empty.
  return std::all_of(subgroups.begin(), subgroups.end(), [](const auto& g) { return g.isEmpty(); });
}

FlowConditionGroup FlowConditionGroup::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .matchMode = r.required<FlowMatchMode>("matchMode"),
          .conditions = r.required<std::vector<FlowCondition>>("conditions"),
          .subgroups = r.required<std::vector<FlowConditionGroup>>("subgroups")};
}

platform::Json FlowConditionGroup::toJSON() const {
  return {{"id", platform::encodeJson(id)},
          {"matchMode", platform::encodeJson(matchMode)},
          {"conditions", platform::encodeJson(conditions)},
          {"subgroups", platform::encodeJson(subgroups)}};
}

}  // namespace zivuzove
