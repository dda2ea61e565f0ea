// One workflow run as the engine returns it and the run history keeps it, newest
// first: what ran, what started it, when, how it ended, the condition check and
// one result per step reached. `make` computes the duration from the two dates.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowConditionEvaluationResult.hpp"
#include "ZivuZoveCore/Models/FlowRunStatus.hpp"
#include "ZivuZoveCore/Models/FlowStepResult.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {

struct FlowRunRecord {
  platform::UUID id{};
  platform::UUID workflowID{};
  std::string workflowName{};
  std::string triggerSource{};  // "cli", "hotkey:⌃⌥1", "schedule:18:00" …
  bool isDryRun = false;
  platform::Date startedAt{};
  platform::Date finishedAt{};
  std::int64_t durationMs = 0;
  FlowRunStatus status = FlowRunStatus::succeeded;
  std::optional<std::string> targetFilePath{};  // the file's path before any step moved it
  FlowConditionEvaluationResult conditionEvaluation{};
  std::vector<FlowStepResult> stepResults{};

  struct Options {
    platform::UUID id{};
    platform::UUID workflowID{};
    std::string workflowName{};
    std::string triggerSource{};
    bool isDryRun = false;
    platform::Date startedAt{};
    platform::Date finishedAt{};
    FlowRunStatus status = FlowRunStatus::succeeded;
    std::optional<std::string> targetFilePath{};
    FlowConditionEvaluationResult conditionEvaluation{};
    std::vector<FlowStepResult> stepResults{};
  };
  // Stores the options and sets `durationMs` to the whole milliseconds from start
  // to finish, cut toward zero, 0 when the finish lies before the start.
  static FlowRunRecord make(Options options);

  static FlowRunRecord fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowRunRecord&) const = default;
};

// Whole milliseconds of elapsed time, cut toward zero, never negative; the one
// rule for run and step durations.
std::int64_t wholeMilliseconds(platform::Date start, platform::Date end);

}  // namespace zivuzove
