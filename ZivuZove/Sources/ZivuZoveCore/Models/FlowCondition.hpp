// One test of a workflow's condition group, possibly negated or switched off. Run
// records refer to it by id when they record its check.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowConditionKind.hpp"

namespace zivuzove {

struct FlowCondition {
  platform::UUID id{};
  FlowConditionKind kind{};
  bool negated = false;
  bool isEnabled = true;

  static FlowCondition fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowCondition&) const = default;
};

}  // namespace zivuzove
