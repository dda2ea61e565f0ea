// How workflow runs go: the run record the engine returns and the run history
// keeps (newest first), with one FlowStepResult per step reached, the run's
// FlowRunStatus, and the live FlowStepExecutionState the engine reports to an
// optional step observer while a run goes on (never stored).
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "ZivuZoveCore/Models/FlowCondition.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace zivuzove {

// How a run ended. The engine chooses it, run records and workflows keep it, the
// command line counts `succeeded` and `dryRunCompleted` as success.
enum class FlowRunStatus { succeeded, partialSuccess, failed, skippedConditions, cancelled, dryRunCompleted };

std::string localizedTitle(FlowRunStatus status, tarnkit::TarnLanguage language);
std::string symbolName(FlowRunStatus status);

// The outcome of one step, kept in the run record in step order. Made by the
// engine through `make`, which never stores a negative duration.
struct FlowStepResult {
  platform::UUID id{};
  platform::UUID stepID{};
  std::string stepName{};
  std::string actionSymbol{};
  bool succeeded = false;
  bool skipped = false;
  bool isDryRun = false;
  std::int64_t durationMs = 0;
  std::string output{};
  std::optional<std::string> errorMessage{};  // only for a failed step
  // What a step that succeeded reports beside its output, one line each (what a
  // move could not keep); later steps never read it.
  std::optional<std::string> notice{};

  // Stores the fields given; a negative duration becomes 0.
  static FlowStepResult make(FlowStepResult fields);

  static FlowStepResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowStepResult&) const = default;
};

// One run: what ran, what started it, when, how it ended, the condition check and
// one result per step reached. `make` computes the duration from the two dates.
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

// The live state of one step while a run goes on.
struct FlowStepExecutionState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Running {
    bool operator==(const Running&) const = default;
  };
  struct Succeeded {
    std::int64_t durationMs = 0;
    std::string outputPreview{};
    bool operator==(const Succeeded&) const = default;
  };
  struct Failed {
    std::int64_t durationMs = 0;
    std::string errorMessage{};
    bool operator==(const Failed&) const = default;
  };
  struct DryRun {
    std::int64_t durationMs = 0;
    std::string plannedChange{};
    bool operator==(const DryRun&) const = default;
  };
  struct Skipped {
    bool operator==(const Skipped&) const = default;
  };

  using Value = std::variant<Idle, Running, Succeeded, Failed, DryRun, Skipped>;
  Value value;

  FlowStepExecutionState() = default;
  template <class Case>
  requires std::is_constructible_v<Value, Case> FlowStepExecutionState(Case state) : value(std::move(state)) {}

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  bool operator==(const FlowStepExecutionState&) const = default;
};

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowRunStatus> {
  static constexpr std::pair<zivuzove::FlowRunStatus, std::string_view> table[] = {
      {zivuzove::FlowRunStatus::succeeded, "succeeded"},
      {zivuzove::FlowRunStatus::partialSuccess, "partialSuccess"},
      {zivuzove::FlowRunStatus::failed, "failed"},
      {zivuzove::FlowRunStatus::skippedConditions, "skippedConditions"},
      {zivuzove::FlowRunStatus::cancelled, "cancelled"},
      {zivuzove::FlowRunStatus::dryRunCompleted, "dryRunCompleted"},
  };
};
