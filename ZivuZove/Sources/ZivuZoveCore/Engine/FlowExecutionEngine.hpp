// Runs one workflow once and describes the run in a FlowRunRecord: checks the
// conditions (unless forced), runs the enabled steps in order, hands each
// successful step's output on to the later steps, and decides the run's status.
// It never throws: every failure ends up in the record.
//
// How the engine is put together, and where a new step kind goes:
//   - FlowExecutionEngine (this file): the run loop. It knows no step kind; it
//     checks the conditions, then plans each enabled step, hands the plan to the
//     run's FlowStepRunner and records the outcome.
//   - FlowStepPlanner: one small function per action kind, chosen by std::visit, so
//     a new kind fails the build until it has its function there. A step's function
//     renders the step's templates with the run's FlowRenderer (the only place
//     templates are rendered, with one time zone per run), refuses bad input,
//     writes the dry-run text and returns a FlowStepPlan whose `apply` does the
//     real work. File steps plan in FlowFileActions.
//   - FlowEnvironment: the one way out. `apply` touches the outside world (HTTP,
//     AI, suite bus, processes, notifications, open, clipboard, file system) only
//     through it, with rendered values; the caller hands it in (the desktop's,
//     or a test double). Nothing else in a step may reach a singleton, a static
//     runner or a client of its own. Its clocks stamp the record, time the steps
//     and wait out delays and limits, so a test double can keep time itself.
//   - FlowStepRunner: a real run applies each plan; a dry run swaps in the stand-in
//     that applies nothing and reports the plan. No step knows which it is in.
//   - Time limits and cancellation: std::stop_token throughout; timed steps run
//     under a tarnkit::TarnDeadline on the environment's clock, which stops the
//     step's token when the limit passes or the run is cancelled.
// A new step kind thus touches FlowActionKind (the model), one function in
// FlowStepPlanner, and FlowEnvironment only when it needs a service no step had.
//
// The command line builds one engine per process and calls execute() on its main
// thread, which holds the main queue meanwhile; a host may call it for trigger events with its own context and
// step observer. execute() blocks its thread until the run ends. The engine holds
// no state that a run changes, so one engine may run several workflows at once as
// far as its environment allows (the desktop one does).
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"
#include "ZivuZoveCore/Models/FlowActionStep.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

class FlowExecutionEngine {
 public:
  // Called on the run's thread, synchronously, with a step's id and its new state.
  using StepObserver = std::function<void(const platform::UUID& stepID, const FlowStepExecutionState& state)>;
  // Called on the run's thread, synchronously, with each step's result as the
  // record will hold it, once it is known: for a caller that may have to tell what
  // a run did before the run returns.
  using StepResultObserver = std::function<void(const FlowStepResult& result)>;

  struct ExecuteOptions {
    FlowWorkflow workflow{};
    FlowExecutionContext initialContext{};
    // Plans every step and reports the plans; nothing outside changes.
    bool dryRun = false;
    bool bypassConditions = false;
    tarnkit::TarnAIConfig aiConfig{};
    std::optional<std::string> aiAPIKey{};
    StepObserver onStepStateChange{};
    StepResultObserver onStepResult{};
    // The run's cancellation: checked before each step, and it ends a timed step
    // or a delay that is under way.
    std::stop_token cancellation{};
  };

  // The environment must outlive the engine.
  explicit FlowExecutionEngine(FlowEnvironment& environment) : environment_(&environment) {}

  FlowRunRecord execute(const ExecuteOptions& options) const;

  FlowEnvironment& environment() const { return *environment_; }

 private:
  FlowEnvironment* environment_;
};

}  // namespace zivuzove
