/*
 * Converts a run's overall verdict and its list of checks to and from JSON; neither direction
 * recomputes `matched` from the checks.
 */
#include "ZivuZoveCore/Models/FlowConditionEvaluationResult.hpp"

namespace zivuzove {

FlowConditionEvaluationResult FlowConditionEvaluationResult::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.matched = r.required<bool>("matched"),
          .checks = r.required<std::vector<FlowConditionCheckResult>>("checks")};
}

platform::Json FlowConditionEvaluationResult::toJSON() const {
  return {{"matched", matched}, {"checks", platform::encodeJson(checks)}};
}

}  // namespace zivuzove
