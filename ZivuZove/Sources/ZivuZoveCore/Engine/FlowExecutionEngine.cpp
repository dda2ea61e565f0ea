/*
 * Carries one workflow run from its conditions to its finished record. A FlowRun made for each
 * call copies the caller's context, and each step is planned from that context, carried out by the
 * real or the dry runner, and recorded. A successful step writes its output back into the context,
 * so later steps are planned against it. Failures travel as captured exceptions in a StepOutcome
 * and either end the walk or only lower the final status. The record is built last, because
 * building it moves the collected results out of the run.
 */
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
#include <utility>

namespace zivuzove {
namespace {

using Kind = FlowActionKind;

// How one step ended.
struct StepOutcome {
  // An empty string still counts as success; only an absent output sends the step to
  // recordFailure.
  std::optional<std::string> output;  // none when the step failed
  std::vector<std::string> notices;
  std::exception_ptr error;
  std::int64_t durationMs = 0;
};

// Needs a captured exception, since rethrowing a null pointer is undefined. Only FlowTaskCancelled
// counts; an exception of another type is an ordinary failure even if a stop request led to it.
bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FlowTaskCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// One call of execute(): the run's own context, the results so far and what the
// walk over the steps has seen. Lives on the run's thread for that call only.
class FlowRun {
 public:
  // Keeps a reference to the options, so they must outlive the run. The cast gives both arms of
  // the conditional the same base type, so runner_ binds to the member itself.
  FlowRun(const FlowExecutionEngine::ExecuteOptions& options, FlowEnvironment& environment)
      : options_(options),
        environment_(environment),
        workflow_(options.workflow),
        startedAt_(environment.now()),
        context_(startingContext(options)),
        renderer_(context_, std::make_shared<const FlowTimeZone>()),
        ai_{.config = options.aiConfig, .apiKey = options.aiAPIKey},
        realRunner_(environment),
        runner_(options.dryRun ? static_cast<const FlowStepRunner&>(dryRunner_) : realRunner_) {}

  // False when the conditions are checked and do not match.
  bool conditionsMatch() {
    // A bypassed check leaves evaluation_ at its initial value, matched with no checks, and that
    // is what the record then shows.
    if (options_.bypassConditions) return true;
    evaluation_ = FlowConditionEvaluator::evaluate(workflow_.conditionGroup, context_, renderer_.timeZone());
    return evaluation_.matched;
  }

  // Runs the steps in order until the last one, a stop or a cancellation.
  void walkSteps() {
    for (std::size_t index = 0; index < workflow_.steps.size() && !stopped_; ++index) {
      // Checked before isEnabled, so after a stop request even a disabled step gets no result. A
      // request that arrives once the last step is done no longer changes the status.
      if (options_.cancellation.stop_requested()) {
        stopped_ = FlowRunStatus::cancelled;
        break;
      }
      const FlowActionStep& step = workflow_.steps[index];
      if (!step.isEnabled) {
        recordDisabled(step);
        continue;
      }
      const StepOutcome outcome = runStep(step);
      if (outcome.output) {
        recordSuccess(step, *outcome.output, outcome.durationMs, outcome.notices);
      } else {
        recordFailure(step, outcome, index + 1 < workflow_.steps.size());
      }
    }
  }

  FlowRunStatus finalStatus() const {
    if (stopped_) return *stopped_;
    // One success, one failure that was passed over and another success give partialSuccess;
    // failures alone give failed. This comes before the dry-run test, so a dry run with a failed
    // step is not reported as completed. With neither flag set, as when every step is disabled,
    // the run counts as completed.
    if (hadFailure_) return hadSuccess_ ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
    return runner_.isDryRun() ? FlowRunStatus::dryRunCompleted : FlowRunStatus::succeeded;
  }

  // Call once, after the walk: it moves the evaluation and the results out.
  FlowRunRecord record(FlowRunStatus status) {
    return FlowRunRecord::make({.id = platform::UUID(),
                                .workflowID = workflow_.id,
                                .workflowName = workflow_.name,
                                .triggerSource = context_.triggerSource,
                                .isDryRun = runner_.isDryRun(),
                                .startedAt = startedAt_,
                                .finishedAt = environment_.now(),
                                .status = status,
                                .targetFilePath = targetFilePath_,
                                .conditionEvaluation = std::move(evaluation_),
                                .stepResults = std::move(results_)});
  }

 private:
  static FlowExecutionContext startingContext(const FlowExecutionEngine::ExecuteOptions& options) {
    FlowExecutionContext context = options.initialContext;
    // The workflow's own id and name replace whatever the caller's context held.
    context.workflowID = options.workflow.id;
    context.workflowName = options.workflow.name;
    return context;
  }

  // Plans the step and carries the plan out; every failure is caught here.
  StepOutcome runStep(const FlowActionStep& step) {
    notify(step, FlowStepExecutionState::Running{});
    // Read after the observer has returned and before planning, so the duration covers planning
    // and carrying out but not the observer's Running call.
    const auto start = environment_.steadyNow();
    StepOutcome outcome;
    try {
      const FlowStepPlan plan = planStep(step, renderer_, environment_, ai_);
      outcome.output = runner_.carryOut(plan, context_, options_.cancellation);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    // Emptied after a failure too, so one step's notices cannot turn up under the next.
    outcome.notices = std::exchange(context_.stepNotices, {});
    // Whole milliseconds, rounded down: 1.9 ms is recorded as 1.
    outcome.durationMs = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(environment_.steadyNow() - start).count(), 0);
    return outcome;
  }

  // Leaves the context and hadSuccess_ alone, so the next step still sees the output of the last
  // step that succeeded.
  void recordDisabled(const FlowActionStep& step) {
    notify(step, FlowStepExecutionState::Skipped{});
    addResult(step, {.succeeded = true, .skipped = true, .durationMs = 0, .output = "Skipped (disabled)"});
  }

  // Hands the output on to the later steps and records it.
  void recordSuccess(const FlowActionStep& step, const std::string& output, std::int64_t ms,
                     const std::vector<std::string>& notices) {
    context_.previousOutput = output;
    context_.stepOutputs[step.id.string()] = output;
    if (step.stepKey) {
      // The key is trimmed, so " build " is stored as "build"; a blank one is ignored, and a later
      // step with the same key overwrites the earlier output.
      std::string key = platform::text::trimmed(*step.stepKey);
      if (!key.empty()) context_.stepOutputs[key] = output;
    }
    if (step.kind.as<Kind::LocalAI>()) context_.aiOutput = output;
    // The shortened text goes to the state observer only; the result keeps the full output.
    std::string preview = platform::text::prefixGraphemes(output, 160);
    if (runner_.isDryRun()) {
      notify(step, FlowStepExecutionState::DryRun{ms, std::move(preview)});
    } else {
      notify(step, FlowStepExecutionState::Succeeded{ms, std::move(preview)});
    }
    std::optional<std::string> notice;
    // Notices "a" and "b" become "a\nb"; with no notices the field stays absent.
    for (const std::string& line : notices) notice = notice ? *notice + "\n" + line : line;
    addResult(step, {.succeeded = true, .skipped = false, .durationMs = ms, .output = output, .notice = notice});
    hadSuccess_ = true;
  }

  // A cancellation ends the run; another failure ends it too, unless the step
  // goes on after errors and is not the last.
  void recordFailure(const FlowActionStep& step, const StepOutcome& outcome, bool moreStepsFollow) {
    const bool cancelled = isCancellation(outcome.error);
    const std::string message = cancelled ? "Cancelled" : tarnkit::describeError(outcome.error);
    notify(step, FlowStepExecutionState::Failed{outcome.durationMs, message});
    addResult(step, {.succeeded = false, .skipped = false, .durationMs = outcome.durationMs, .errorMessage = message});
    // Tested before continueOnError, so a step that goes on after errors cannot keep a cancelled
    // run alive.
    if (cancelled) {
      stopped_ = FlowRunStatus::cancelled;
    } else if (step.continueOnError && moreStepsFollow) {
      hadFailure_ = true;
    } else {
      // The same choice finalStatus makes from hadFailure_, so a failing last step gives the same
      // status whether or not it goes on after errors.
      stopped_ = hadSuccess_ ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
    }
  }

  struct ResultFields {
    bool succeeded = false;
    bool skipped = false;
    std::int64_t durationMs = 0;
    std::string output{};
    std::optional<std::string> errorMessage{};
    std::optional<std::string> notice{};
  };

  void addResult(const FlowActionStep& step, ResultFields fields) {
    results_.push_back(FlowStepResult::make({.id = platform::UUID(),
                                             .stepID = step.id,
                                             .stepName = step.name,
                                             .actionSymbol = step.kind.symbolName(),
                                             .succeeded = fields.succeeded,
                                             .skipped = fields.skipped,
                                             .isDryRun = runner_.isDryRun(),
                                             .durationMs = fields.durationMs,
                                             .output = std::move(fields.output),
                                             .errorMessage = std::move(fields.errorMessage),
                                             .notice = std::move(fields.notice)}));
    // The reference points into results_, which may reallocate when the next result is added, so
    // an observer that keeps the result must copy it.
    if (options_.onStepResult) options_.onStepResult(results_.back());
  }

  void notify(const FlowActionStep& step, FlowStepExecutionState state) const {
    if (options_.onStepStateChange) options_.onStepStateChange(step.id, state);
  }

  // Members are initialised in this order: context_ must precede targetFilePath_ and renderer_,
  // which read it, and both runners must precede runner_.
  const FlowExecutionEngine::ExecuteOptions& options_;
  FlowEnvironment& environment_;
  const FlowWorkflow& workflow_;
  const platform::Date startedAt_;
  FlowExecutionContext context_;
  // Fixed before the first step runs, so the record names the file the run started with.
  const std::optional<std::string> targetFilePath_ =
      context_.file ? std::optional<std::string>(context_.file->path) : std::nullopt;
  const FlowRenderer renderer_;
  const FlowAISettings ai_;
  const FlowRealStepRunner realRunner_;
  const FlowDryStepRunner dryRunner_{};
  const FlowStepRunner& runner_;

  FlowConditionEvaluationResult evaluation_{.matched = true, .checks = {}};
  std::vector<FlowStepResult> results_;
  bool hadFailure_ = false;  // a step failed and the run went on
  bool hadSuccess_ = false;  // an enabled step ran to completion
  // Once set, it ends the walk and takes precedence over both flags.
  std::optional<FlowRunStatus> stopped_;
};

}  // namespace

FlowRunRecord FlowExecutionEngine::execute(const ExecuteOptions& options) const {
  FlowRun run(options, *environment_);
  // Conditions that do not match give a record without step results, in a dry run as well.
  if (!run.conditionsMatch()) return run.record(FlowRunStatus::skippedConditions);
  run.walkSteps();
  return run.record(run.finalStatus());
}

}  // namespace zivuzove
