// A step worked out before anything outside changes: what a dry run reports, where
// the run's file would be afterwards, and the real work itself. The engine plans
// every enabled step and hands the plan to the run's FlowStepRunner: a real run's
// runner applies it, a dry run's stand-in applies nothing and reports the plan.
// So no step kind knows whether its run is a dry one.
#pragma once

#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

struct FlowStepPlan {
  // The step's output in a dry run ("[DRY RUN] Would …").
  std::string description;
  // The run's file after a dry run, when the step would move, rename or tag it;
  // none leaves it as it is.
  std::optional<FlowFileMetadata> plannedFile;
  // The real work: returns the step's output and may replace the context's file.
  // `stop` is the run's cancellation (or a timed step's deadline). Applied at most
  // once: it may hand its own values on.
  std::function<std::string(FlowEnvironment& environment, FlowExecutionContext& context, std::stop_token stop)> apply;
};

// How a run carries out its plans; chosen once per run.
class FlowStepRunner {
 public:
  virtual ~FlowStepRunner() = default;
  virtual bool isDryRun() const = 0;
  virtual std::string carryOut(const FlowStepPlan& plan, FlowExecutionContext& context, std::stop_token stop) const = 0;
};

// Applies every plan through the environment.
class FlowRealStepRunner final : public FlowStepRunner {
 public:
  explicit FlowRealStepRunner(FlowEnvironment& environment) : environment_(environment) {}
  bool isDryRun() const override { return false; }
  std::string carryOut(const FlowStepPlan& plan, FlowExecutionContext& context, std::stop_token stop) const override {
    return plan.apply(environment_, context, std::move(stop));
  }

 private:
  FlowEnvironment& environment_;
};

// The dry run's stand-in: applies nothing, returns each plan's description and
// lets the context follow the planned file, so that later steps of the dry run
// see it where it would be.
class FlowDryStepRunner final : public FlowStepRunner {
 public:
  bool isDryRun() const override { return true; }
  std::string carryOut(const FlowStepPlan& plan, FlowExecutionContext& context, std::stop_token) const override {
    if (plan.plannedFile) context.file = *plan.plannedFile;
    return plan.description;
  }
};

}  // namespace zivuzove
