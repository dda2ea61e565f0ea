// The outcome of one condition in a run: which condition, its English summary
// (with "NOT " when negated), whether it matched and why. Written by the condition
// evaluator, kept in the run record.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"

#include <string>

namespace zivuzove {

struct FlowConditionCheckResult {
  platform::UUID id{};
  platform::UUID conditionID{};
  std::string summary{};
  bool matched = false;
  std::string detail{};

  static FlowConditionCheckResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionCheckResult&) const = default;
};

}  // namespace zivuzove
