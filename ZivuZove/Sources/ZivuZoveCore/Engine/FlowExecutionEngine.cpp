#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlan.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlanner.hpp"
#include "ZivuZoveCore/Engine/FlowTaskCancelled.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <chrono>

namespace zivuzove {
namespace {

using Kind = FlowActionKind;
using SteadyClock = std::chrono::steady_clock;

std::int64_t elapsedMilliseconds(SteadyClock::time_point start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
  return std::max<std::int64_t>(ms, 0);
}

std::string prefix(std::string_view text, std::size_t characters) {
  return platform::text::prefixGraphemes(text, characters);
}

// The message a failed step records: the localized description of our own
// errors, the text of any other.
std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const tarnkit::LocalizedError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

FlowRunRecord FlowExecutionEngine::execute(const ExecuteOptions& run) const {
  const platform::Date startedAt = platform::now();
  const FlowWorkflow& workflow = run.workflow;
  FlowExecutionContext context = run.initialContext;
  context.workflowID = workflow.id;
  context.workflowName = workflow.name;
  std::optional<std::string> targetFilePath;
  if (context.file) targetFilePath = context.file->path;
  const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
  const FlowAISettings ai{.config = run.aiConfig, .apiKey = run.aiAPIKey};
  const FlowRealStepRunner realRunner(*environment_);
  const FlowDryStepRunner dryRunner;
  const FlowStepRunner& runner = run.dryRun ? static_cast<const FlowStepRunner&>(dryRunner) : realRunner;

  auto finish = [&](FlowRunStatus status, FlowConditionEvaluationResult evaluation,
                    std::vector<FlowStepResult> results) {
    return FlowRunRecord::make({.id = platform::UUID(),
                                .workflowID = workflow.id,
                                .workflowName = workflow.name,
                                .triggerSource = context.triggerSource,
                                .isDryRun = runner.isDryRun(),
                                .startedAt = startedAt,
                                .finishedAt = platform::now(),
                                .status = status,
                                .targetFilePath = targetFilePath,
                                .conditionEvaluation = std::move(evaluation),
                                .stepResults = std::move(results)});
  };
  auto notify = [&](const FlowActionStep& step, FlowStepExecutionState state) {
    if (run.onStepStateChange) run.onStepStateChange(step.id, state);
  };

  FlowConditionEvaluationResult evaluation{.matched = true, .checks = {}};
  if (!run.bypassConditions) {
    evaluation = FlowConditionEvaluator::evaluate(workflow.conditionGroup, context, renderer.timeZone());
    if (!evaluation.matched) return finish(FlowRunStatus::skippedConditions, std::move(evaluation), {});
  }

  std::vector<FlowStepResult> results;
  bool hadFailure = false;
  bool hadSuccess = false;
  std::optional<FlowRunStatus> stopped;

  auto result = [&](const FlowActionStep& step, bool succeeded, bool skipped, std::int64_t ms, std::string output,
                    std::optional<std::string> error) {
    results.push_back(FlowStepResult::make({.id = platform::UUID(),
                                            .stepID = step.id,
                                            .stepName = step.name,
                                            .actionSymbol = step.kind.symbolName(),
                                            .succeeded = succeeded,
                                            .skipped = skipped,
                                            .isDryRun = runner.isDryRun(),
                                            .durationMs = ms,
                                            .output = std::move(output),
                                            .errorMessage = std::move(error)}));
  };

  for (std::size_t index = 0; index < workflow.steps.size() && !stopped; ++index) {
    const FlowActionStep& step = workflow.steps[index];
    if (run.cancellation.stop_requested()) {
      stopped = FlowRunStatus::cancelled;
      break;
    }
    if (!step.isEnabled) {
      notify(step, FlowStepExecutionState::Skipped{});
      result(step, true, true, 0, "Skipped (disabled)", std::nullopt);
      continue;
    }

    notify(step, FlowStepExecutionState::Running{});
    const auto stepStart = SteadyClock::now();
    std::exception_ptr error;
    std::string output;
    try {
      const FlowStepPlan plan = planStep(step, renderer, *environment_, ai);
      output = runner.carryOut(plan, context, run.cancellation);
    } catch (...) {
      error = std::current_exception();
    }
    const std::int64_t ms = elapsedMilliseconds(stepStart);

    if (!error) {
      context.previousOutput = output;
      context.stepOutputs[step.id.string()] = output;
      if (step.stepKey) {
        std::string key = platform::text::trimmed(*step.stepKey);
        if (!key.empty()) context.stepOutputs[key] = output;
      }
      if (step.kind.as<Kind::LocalAI>()) context.aiOutput = output;
      std::string preview = prefix(output, 160);
      if (runner.isDryRun()) {
        notify(step, FlowStepExecutionState::DryRun{ms, std::move(preview)});
      } else {
        notify(step, FlowStepExecutionState::Succeeded{ms, std::move(preview)});
      }
      result(step, true, false, ms, std::move(output), std::nullopt);
      hadSuccess = true;
      continue;
    }

    bool cancelled = false;
    try {
      std::rethrow_exception(error);
    } catch (const FlowTaskCancelled&) {
      cancelled = true;
    } catch (...) {
    }
    if (cancelled) {
      notify(step, FlowStepExecutionState::Failed{ms, "Cancelled"});
      result(step, false, false, ms, "", "Cancelled");
      stopped = FlowRunStatus::cancelled;
      break;
    }

    std::string message = messageOf(error);
    notify(step, FlowStepExecutionState::Failed{ms, message});
    result(step, false, false, ms, "", message);
    if (step.continueOnError && index + 1 < workflow.steps.size()) {
      hadFailure = true;
      continue;
    }
    stopped = hadSuccess ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
  }

  FlowRunStatus status;
  if (stopped) {
    status = *stopped;
  } else if (hadFailure) {
    status = hadSuccess ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
  } else {
    status = runner.isDryRun() ? FlowRunStatus::dryRunCompleted : FlowRunStatus::succeeded;
  }
  return finish(status, std::move(evaluation), std::move(results));
}

}  // namespace zivuzove
