// A node of a workflow's condition tree: its own conditions and nested groups,
// combined by "all" or "any". Every workflow holds one root group, which the
// condition evaluator checks before the steps run.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowCondition.hpp"
#include "ZivuZoveCore/Models/FlowMatchMode.hpp"

#include <vector>

namespace zivuzove {

struct FlowConditionGroup {
  platform::UUID id{};
  FlowMatchMode matchMode = FlowMatchMode::all;
  std::vector<FlowCondition> conditions{};
  std::vector<FlowConditionGroup> subgroups{};

  // True when nothing in the tree would be tested: no enabled condition here and
  // every subgroup empty by the same rule.
  bool isEmpty() const;

  static FlowConditionGroup fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionGroup&) const = default;
};

}  // namespace zivuzove
