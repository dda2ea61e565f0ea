// The outcome of a workflow's condition group for one run: matched or not, and the
// individual checks in the order the evaluator made them. A forced run records
// `matched` with no checks.
#pragma once

#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowConditionCheckResult.hpp"

#include <vector>

namespace zivuzove {

struct FlowConditionEvaluationResult {
  bool matched = false;
  std::vector<FlowConditionCheckResult> checks{};

  static FlowConditionEvaluationResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionEvaluationResult&) const = default;
};

}  // namespace zivuzove
