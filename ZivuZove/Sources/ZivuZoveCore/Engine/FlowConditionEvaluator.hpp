// Decides whether a workflow's conditions hold for one run: evaluates the
// condition tree against the run's execution context and explains every check in
// English. The run loop calls it before the steps (unless the run is forced), the
// folder preview once per listed file.
//
// A namespace of pure functions; regular expressions and calendars are built per
// call, so any thread may evaluate at any time.
#pragma once

#include "ZivuZoveCore/Models/FlowCondition.hpp"
#include "ZivuZoveCore/Models/FlowConditionKind.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zivuzove {

class FlowConditionEvaluator {
 public:
  // Every enabled condition and non-empty subgroup is evaluated (no short cut);
  // the checks come depth first. An empty group matches with no checks.
  static FlowConditionEvaluationResult evaluate(const FlowConditionGroup& group, const FlowExecutionContext& context,
                                                const FlowTimeZone& timeZone);

  // One condition, whether enabled or not.
  static FlowConditionCheckResult evaluateSingle(const FlowCondition& condition, const FlowExecutionContext& context,
                                                 const FlowTimeZone& timeZone);

  // "1.5 GB" → 1,500,000,000 (decimal units TB, GB, MB, KB, B); nothing when the
  // text does not read or the count does not fit.
  static std::optional<std::int64_t> parseByteSize(std::string_view text);

  // The test result and its detail text, before negation.
  static std::pair<bool, std::string> evaluateKind(const FlowConditionKind& kind, const FlowExecutionContext& context,
                                                   const FlowTimeZone& timeZone);

  // "HH:mm" → minutes after midnight.
  static std::optional<int> parseMinutesOfDay(std::string_view text);
};

}  // namespace zivuzove
